#include "content/scramble.h"

namespace scramble {
namespace {

uint8_t bodyTable[256];
uint8_t inverseTable[256];
bool tablesBuilt = false;

uint8_t PermuteBits(uint8_t value) {
  uint8_t result = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (value & (1u << bit)) result |= uint8_t(1u << kBitPermutation[bit]);
  return result;
}

// Built on first use and kept: every reader runs on the one main thread.
void BuildTables() {
  if (tablesBuilt) return;
  for (int stored = 0; stored < 256; ++stored) {
    uint8_t plain = PermuteBits(uint8_t(stored ^ kBodyConstant));
    bodyTable[stored] = plain;
    inverseTable[plain] = uint8_t(stored);
  }
  tablesBuilt = true;
}

}  // namespace

const uint8_t* BodyTable() {
  BuildTables();
  return bodyTable;
}

const uint8_t* InverseBodyTable() {
  BuildTables();
  return inverseTable;
}

void NameField(uint8_t field[260]) {
  for (int i = 0; i < 260; ++i) field[i] ^= kNameKey;
}

void DescrambleBody(uint8_t* bytes, size_t count) {
  const uint8_t* table = BodyTable();
  for (size_t i = 0; i < count; ++i) bytes[i] = table[bytes[i]];
}

void ScrambleBody(uint8_t* bytes, size_t count) {
  const uint8_t* table = InverseBodyTable();
  for (size_t i = 0; i < count; ++i) bytes[i] = table[bytes[i]];
}

}  // namespace scramble
