// Files and processors on POSIX: paths are bytes, UTF-8 by convention.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system.h"

namespace plat {

// Wraps POSIX calls for paths, folders, whole-file writes and terminal and core queries. The
// functions keep no state between calls; only MakeFolder leans on another, KindOfPath. Those
// taking an error string return false on failure, with errno's text in it.
const char* const kPathSeparator = "/";

bool IsPathSeparator(char c) { return c == '/'; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // Skips the program name; with argc 0 the range is empty rather than reversed.
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

FILE* OpenFile(const char* path, const char* mode) { return std::fopen(path, mode); }

PathKind KindOfPath(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return PathKind::kMissing;
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

bool MakeFolder(const char* path, std::string* error) {
  // A folder already there counts as success, a file of that name does not.
  if (mkdir(path, 0777) == 0 || (errno == EEXIST && KindOfPath(path) == PathKind::kFolder))
    return true;
  *error = std::strerror(errno);
  return false;
}

bool FolderNames(const char* path, std::vector<std::string>* names, std::string* error) {
  DIR* dir = opendir(path);
  if (!dir) {
    *error = std::strerror(errno);
    return false;
  }
  names->clear();
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') names->push_back(e->d_name);
  closedir(dir);
  return true;
}

bool WriteFileReplacing(const char* path, const void* bytes, size_t size, unsigned mode,
                        std::string* error) {
  // Beside the target, so that the rename stays within one file system and swaps the content in
  // one step.
  std::string temporary = std::string(path) + ".part-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    *error = std::string("cannot create a file beside it: ") + std::strerror(errno);
    return false;
  }
  // The mask can only be read by setting it, so it is put back at once. mkstemp ignores mode: 0666
  // under mask 022 becomes 0644 through fchmod.
  const mode_t mask = umask(0);
  umask(mask);
  size_t written = 0;
  while (written < size) {
    ssize_t n = write(fd, static_cast<const char*>(bytes) + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  bool ok = written == size && fchmod(fd, mode & ~mask) == 0 && fsync(fd) == 0;
  // Saved here because close and unlink may overwrite errno.
  int failure = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && std::rename(temporary.c_str(), path) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    *error = std::strerror(failure);
  }
  return ok;
}

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

int32_t UsableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  // A failed sysconf gives -1, which becomes 1.
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace plat
