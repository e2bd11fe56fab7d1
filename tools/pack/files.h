// Whole-file reads and writes that never leave a half-written file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

// Writes into a temporary file beside path and renames it into place; mode
// is the new file's permission bits (before the umask).
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, unsigned mode);

// Prints "vorit-pack: " and the message on standard error; returns 1, the
// exit code of every failed command.
int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
