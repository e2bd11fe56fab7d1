#include "tools/pack/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    Fail("cannot read %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  bytes->clear();
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes->insert(bytes->end(), block, block + got);
  bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) Fail("cannot read %s", path.c_str());
  return !failed;
}

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, unsigned mode) {
  std::string temporary = path + ".part-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    Fail("cannot create a file beside %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  mode_t mask = umask(0);
  umask(mask);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  bool ok = written == bytes.size() && fchmod(fd, mode & ~mask) == 0 && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    Fail("cannot write %s: %s", path.c_str(), std::strerror(error));
  }
  return ok;
}

int Fail(const char* format, ...) {
  std::fputs("vorit-pack: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return 1;
}
