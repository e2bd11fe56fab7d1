// Whole-file reads and writes that never leave a half-written file behind,
// and the paths of files in folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

// Writes into a temporary file beside path and renames it into place; mode
// is the new file's permission bits (before the umask).
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, unsigned mode);

// Makes the folder unless it is there; false after a message.
bool MakeFolder(const std::string& path);

// name in folder, joined by the platform's separator.
std::string InFolder(const std::string& folder, const std::string& name);
// The name of a path without its folders.
std::string FileName(const std::string& path);

// Prints "vorit-pack: " and the message on standard error; returns 1, the
// exit code of every failed command. (mingw's printf family, which the
// Windows build calls, takes the C99 formats such as %zu, as on Linux.)
#ifdef __MINGW_PRINTF_FORMAT
#define VORIT_PACK_PRINTF __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#else
#define VORIT_PACK_PRINTF __attribute__((format(printf, 1, 2)))
#endif
int Fail(const char* format, ...) VORIT_PACK_PRINTF;

// The exit code of a command whose options are wrong (unknown, missing,
// incomplete or out of range); the caller then prints the command's usage.
constexpr int kOptionError = 2;
// As Fail, but returns kOptionError.
int OptionError(const char* format, ...) VORIT_PACK_PRINTF;
