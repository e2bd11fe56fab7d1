// The payload appended to the viewer's own file: a directory of named items
// (the panorama, the interface images, the tour) and their bodies.
//
// Layout at file offset P (32-bit little-endian): item count N, N body
// sizes, N scrambled 260-byte name fields, then the bodies back to back.
// P is written into the marker digits by the builder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// True when the marker's eight digits are not "00000000".
bool HasPayload();
// The payload offset P read from the marker digits (0 = none).
int64_t PayloadOffset();
// The marker's eight letters, taken from the marker itself at run time, so
// that the viewer's file holds no earlier copy of them for a search to hit.
const char* PayloadMarkerPattern();
// Rewrites the marker digits in memory, as the builder does in the file.
void SetPayloadOffsetForTest(uint32_t offset);

// Walks the directory, checks the file length and finds the panorama item
// (the first name containing ".360"). Returns its body offset, 0 when there
// is none, -1 on failure. A wrong file length shows its message and ends
// the process with exit code 1.
int32_t ScanPayload(char panoramaItem[260]);

// The directory walk of ScanPayload without its reaction to a wrong length.
enum class PayloadLength { kUnreadable, kShort, kLong, kExact };
// panoramaOffset receives the panorama item's body offset (0 = none).
PayloadLength ScanPayloadFile(const char* path, int64_t payloadOffset, char panoramaItem[260],
                              int64_t* panoramaOffset);

// Opens the running executable at the named item's body; end receives the
// file offset just after it. nullptr when there is no such item.
FILE* OpenItem(const char* name, int32_t* end);

// Whether the payload's item of that name (in loose mode, the file) holds
// exactly size bytes equal to bytes: 1, 0 when it differs, -1 when there is
// no such item or file.
int ImageItemHolds(const char* name, const uint8_t* bytes, size_t size);

// Decodes the image of the payload's item of that name (in loose mode, the
// file) as LoadBitmap would for a device without size limits: 0, or -1.
// Reads nothing shared, so that items can decode on other threads.
int DecodeImageItem(const char* name, struct DecodedImage* image);

// A block read that descrambles exactly the bytes it delivered.
size_t ReadScrambled(void* buffer, size_t elementSize, size_t elementCount, FILE* file);

// Whether a loose image file is stored scrambled: all are, except names
// longer than four characters ending in ".jpg" (any case).
bool LooseItemScrambled(const char* name);

// modulePath up to and including its last '/', '\\' or ':'; "" when none.
std::string ModuleDirectory();
