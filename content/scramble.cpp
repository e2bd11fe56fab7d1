#include "content/scramble.h"

namespace scramble {
namespace {

struct Tables {
  uint8_t body[256];
  uint8_t inverse[256];
};

uint8_t PermuteBits(uint8_t value) {
  uint8_t result = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (value & (1u << bit)) result |= uint8_t(1u << kBitPermutation[bit]);
  return result;
}

Tables BuildTables() {
  Tables tables;
  for (int stored = 0; stored < 256; ++stored) {
    uint8_t plain = PermuteBits(uint8_t(stored ^ kBodyConstant));
    tables.body[stored] = plain;
    tables.inverse[plain] = uint8_t(stored);
  }
  return tables;
}

// Built on first use and kept; the viewer reads a panorama's body on a
// thread of its own, so the first use may come from any thread.
const Tables& TheTables() {
  static const Tables tables = BuildTables();
  return tables;
}

}  // namespace

const uint8_t* BodyTable() { return TheTables().body; }

const uint8_t* InverseBodyTable() { return TheTables().inverse; }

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
