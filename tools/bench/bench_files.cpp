/*
 * Two independent helpers: one writes a byte buffer to a file and counts a failed close as
 * failure, the other derives the running program's folder from /proc, or "." failing that.
 */
#include <unistd.h>

#include <cstdio>

#include "tools/bench/bench.h"

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

std::string ToolsDirectory() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  std::string path(self);
  return path.substr(0, path.rfind('/'));
}
