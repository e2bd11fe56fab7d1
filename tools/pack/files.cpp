/*
 * Reads and writes whole files, builds and splits their paths, and prints the program's error
 * messages. The functions that touch the disk report a failure through Fail themselves and return
 * false, so a caller passes the failure on without printing a second message. Fail and OptionError
 * share PrintMessage and differ in the exit code they return.
 */
#include "tools/pack/files.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/system.h"

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* file = plat::OpenFile(path.c_str(), "rb");
  if (!file) {
    Fail("cannot read %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  // Cleared after the file has opened, so a failed open leaves the caller's old bytes in place; a
  // failed read leaves the part read so far.
  bytes->clear();
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes->insert(bytes->end(), block, block + got);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart and must
  // be asked before fclose ends the stream.
  bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) Fail("cannot read %s", path.c_str());
  return !failed;
}

// "3275 bytes", "3.4 MB (3562718 bytes)".
std::string SizeText(size_t bytes) {
  char text[64];
  // 9999 gives "9999 bytes", 12345 gives "12.3 kB (12345 bytes)"; the units are powers of ten.
  if (bytes < 10000)
    std::snprintf(text, sizeof text, "%zu bytes", bytes);
  else
    std::snprintf(text, sizeof text, "%.1f %s (%zu bytes)",
                  bytes < 1000000 ? double(bytes) / 1e3 : double(bytes) / 1e6,
                  bytes < 1000000 ? "kB" : "MB", bytes);
  return text;
}

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, unsigned mode) {
  std::string error;
  if (plat::WriteFileReplacing(path.c_str(), bytes.data(), bytes.size(), mode, &error)) {
    std::printf("vorit-pack: wrote %s, %s\n", path.c_str(), SizeText(bytes.size()).c_str());
    return true;
  }
  Fail("cannot write %s: %s", path.c_str(), error.c_str());
  return false;
}

bool MakeFolder(const std::string& path) {
  std::string error;
  if (plat::MakeFolder(path.c_str(), &error)) return true;
  Fail("cannot make the folder %s: %s", path.c_str(), error.c_str());
  return false;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  // A folder that already ends in a separator gets no second one.
  if (!folder.empty() && plat::IsPathSeparator(folder.back())) return folder + name;
  return folder + plat::kPathSeparator + name;
}

std::string FileName(const std::string& path) {
  // Walks back to the last separator. A path without one is returned whole, and one ending in a
  // separator gives an empty name.
  size_t start = path.size();
  while (start > 0 && !plat::IsPathSeparator(path[start - 1])) --start;
  return path.substr(start);
}

namespace {

void PrintMessage(const char* format, va_list args) {
  std::fputs("vorit-pack: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

}  // namespace

int Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintMessage(format, args);
  va_end(args);
  return 1;
}

// main prints the command's usage after this message when it sees the returned code.
int OptionError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintMessage(format, args);
  va_end(args);
  return kOptionError;
}
