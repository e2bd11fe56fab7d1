// Scrambling of payload names and bodies, shared by the viewer (which reads)
// and the builder (which writes). Chosen once, here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scramble {

constexpr uint8_t kNameKey = 0x5A;
constexpr uint8_t kBodyConstant = 0xA7;
// Bit i of the exclusive-or result becomes bit kBitPermutation[i].
constexpr int kBitPermutation[8] = {3, 6, 0, 5, 1, 7, 2, 4};

// bodyTable[stored] = plain byte.
const uint8_t* BodyTable();
// The inverse: builderTable[plain] = stored byte.
const uint8_t* InverseBodyTable();

void NameField(uint8_t field[260]);  // scrambles and descrambles alike
void DescrambleBody(uint8_t* bytes, size_t count);
void ScrambleBody(uint8_t* bytes, size_t count);

}  // namespace scramble
