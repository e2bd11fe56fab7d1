// Fuzz inputs as files: the readers under test open paths, so each input is
// written into one in-memory file that every run reuses.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// The path of an in-memory file holding exactly these bytes.
inline const char* AsFile(const uint8_t* data, size_t size) {
  static int fd = -1;
  static char path[64];
  if (fd < 0) {
    fd = memfd_create("fuzz-input", 0);
    if (fd < 0) std::abort();
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  }
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  return path;
}

// The tools' progress and failure lines would drown the fuzzer's own; the
// sanitizers write their reports to the descriptor, not through stderr.
inline void Silence() {
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  stderr = std::fopen("/dev/null", "w");
}

}  // namespace fuzz
