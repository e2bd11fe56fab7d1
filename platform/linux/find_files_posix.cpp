// The wildcard search over a folder of a POSIX file system, with the
// matching rules of the Windows search.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/linux/wildcard.h"

namespace plat {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Greedy matching with one remembered star: on a mismatch the last star
// takes one more character, so the work stays linear in practice and never
// exponential.
bool Matches(const char* name, const char* nameEnd, const char* pattern, const char* patternEnd) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (name < nameEnd) {
    if (pattern < patternEnd && *pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (pattern < patternEnd && (*pattern == '?' || Lower(*pattern) == Lower(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (pattern < patternEnd && *pattern == '*') ++pattern;
  return pattern == patternEnd;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool MatchesWildcard(const char* name, const char* pattern) {
  const size_t nameLength = std::strlen(name), patternLength = std::strlen(pattern);
  const char* nameEnd = name + nameLength;
  if (Matches(name, nameEnd, pattern, pattern + patternLength)) return true;
  const bool dotStarEnding = patternLength >= 2 && pattern[patternLength - 2] == '.' &&
                             pattern[patternLength - 1] == '*';
  return dotStarEnding && !std::strchr(name, '.') &&
         Matches(name, nameEnd, pattern, pattern + patternLength - 2);
}

std::vector<std::string> FindFiles(const char* pattern) {
  std::vector<std::string> names;
  const char* slash = std::strrchr(pattern, '/');
  const std::string folder = slash ? std::string(pattern, size_t(slash - pattern) + 1) : "";
  const char* namePattern = slash ? slash + 1 : pattern;
  DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
  if (!directory) return names;
  while (const dirent* entry = readdir(directory)) {
    if (!MatchesWildcard(entry->d_name, namePattern)) continue;
    if (entry->d_type == DT_DIR) continue;
    if ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) && IsFolder(folder + entry->d_name))
      continue;
    names.push_back(entry->d_name);
  }
  closedir(directory);
  return names;
}

}  // namespace plat
