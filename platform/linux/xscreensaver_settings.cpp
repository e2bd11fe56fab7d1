// Editing ~/.xscreensaver. The file is X resources: "name: value" lines,
// a value continued over lines ending in a backslash; the "programs:" value
// lists one program per "\n", each "[-] [VISUAL:] ["Display Name"] command".
#include "platform/linux/xscreensaver_settings.h"

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace plat {

namespace {

constexpr const char* kBlanks = " \t";

struct Resource {
  std::string name;
  size_t first, last;  // its lines
  size_t valueStart;   // where its value begins on the first line
};

std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string::npos) return std::string();
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

bool Continues(const std::string& line) { return !line.empty() && line.back() == '\\'; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool ParseResources(const std::vector<std::string>& lines, std::vector<Resource>* resources) {
  for (size_t i = 0; i < lines.size();) {
    const std::string& line = lines[i];
    const size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string::npos || line[start] == '#' || line[start] == '!') {
      ++i;
      continue;
    }
    const size_t colon = line.find(':', start);
    if (colon == std::string::npos) return false;
    const std::string name = Trimmed(line.substr(start, colon - start));
    if (name.empty() || name.find_first_of(kBlanks) != std::string::npos) return false;
    size_t last = i;
    while (Continues(lines[last]) && last + 1 < lines.size()) ++last;
    resources->push_back({name, i, last, colon + 1});
    i = last + 1;
  }
  return true;
}

// The part of a resource's value that line k carries.
std::string ValuePiece(const std::vector<std::string>& lines, const Resource& r, size_t k) {
  std::string piece = k == r.first ? lines[k].substr(r.valueStart) : lines[k];
  if (Continues(piece)) piece.pop_back();
  return piece;
}

struct Entry {
  std::string text;  // without the blanks around it
  size_t start;      // where that text begins in the value
};

std::vector<Entry> Entries(const std::string& value) {
  std::vector<Entry> entries;
  for (size_t at = 0;;) {
    const size_t end = value.find("\\n", at);
    const std::string raw = value.substr(at, end == std::string::npos ? end : end - at);
    const std::string entry = Trimmed(raw);
    if (!entry.empty()) entries.push_back({entry, at + raw.find_first_not_of(kBlanks)});
    if (end == std::string::npos) return entries;
    at = end + 2;
  }
}

// Runs of blanks as one space, except within quotes: there they are part
// of a word (a path), which another blank would make another word.
std::string CollapsedBlanks(const std::string& text) {
  std::string out;
  char quote = 0;
  for (char c : Trimmed(text)) {
    const bool blank = !quote && (c == ' ' || c == '\t');
    if (!blank) out += c;
    else if (out.back() != ' ') out += ' ';
    if (c == quote) quote = 0;
    else if (!quote && (c == '\'' || c == '"')) quote = c;
  }
  return out;
}

// An entry's command without its disabling "-", visual and display name.
std::string EntryCommand(std::string entry) {
  if (!entry.empty() && entry[0] == '-') entry = Trimmed(entry.substr(1));
  size_t p = 0;
  while (p < entry.size() && entry[p] != ':' && entry[p] != '"' && entry[p] != ' ' &&
         entry[p] != '\t')
    ++p;
  if (p < entry.size() && entry[p] == ':') entry = Trimmed(entry.substr(p + 1));
  if (!entry.empty() && entry[0] == '"') {
    const size_t close = entry.find('"', 1);
    entry = close == std::string::npos ? std::string() : entry.substr(close + 1);
  }
  return CollapsedBlanks(entry);
}

// Whether a value ending with this text (blanks aside) ends with an entry's
// "\n"; nothing but blanks says nothing.
enum class Ending { kEntry, kInside, kBlank };
Ending EndingOf(const std::string& text) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return Ending::kBlank;
  return trimmed.size() >= 2 && trimmed.compare(trimmed.size() - 2, 2, "\\n") == 0 ? Ending::kEntry
                                                                                  : Ending::kInside;
}

bool EndsAtEntry(const std::string& value) { return EndingOf(value) != Ending::kInside; }

bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

// As xscreensaver reads the file: the last line of a resource wins, and
// its name is matched without regard to case.
const Resource* Find(const std::vector<Resource>& resources, const char* name) {
  const Resource* found = nullptr;
  for (const Resource& r : resources)
    if (SameName(r.name, name)) found = &r;
  return found;
}

// The resource's lines replaced by one line "name:<blanks>value", keeping
// the name and the blanks after the colon as they were.
std::string ReplacedValue(const std::vector<std::string>& lines, const Resource& r,
                          const std::string& value) {
  const std::string& line = lines[r.first];
  size_t end = line.find_first_not_of(kBlanks, r.valueStart);
  if (end == std::string::npos) end = line.size();
  std::string prefix = line.substr(0, end);
  if (end == r.valueStart) prefix += '\t';
  return prefix + value;
}

struct Edit {
  size_t line;   // the first line it touches
  size_t count;  // lines it replaces
  std::vector<std::string> with;
};

}  // namespace

std::string ScreenSaverCommand(const char* path) {
  for (const char* p = path; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '\'' || c == '\\') return std::string();
  }
  return "'" + std::string(path) + "' --root";
}

bool SelectScreenSaverProgram(const std::string& text, const std::string& displayName,
                              const std::string& command, std::string* edited) {
  std::vector<std::string> lines = Lines(text);
  // A value continued past the last line would take in whatever lines are
  // added after it: an empty line ends it where it ended.
  if (!lines.empty() && Continues(lines.back())) lines.emplace_back();
  std::vector<Resource> resources;
  if (!ParseResources(lines, &resources)) return false;

  const std::string entry = "GL: \"" + displayName + "\" " + command;
  const std::string wanted = CollapsedBlanks(command);
  std::vector<Edit> edits;
  size_t index = 0;
  if (const Resource* programs = Find(resources, "programs")) {
    // The value whole, and where each line's piece of it begins; each line
    // is looked at once, so that a list of thousands stays quick.
    std::string value;
    std::vector<size_t> pieceStart;
    size_t insertAfter = SIZE_MAX, insertAt = 0;  // the last line that ends an entry
    bool atEntry = true;
    for (size_t k = programs->first; k <= programs->last; ++k) {
      pieceStart.push_back(value.size());
      const std::string piece = ValuePiece(lines, *programs, k);
      value += piece;
      const Ending ending = EndingOf(piece);
      if (ending != Ending::kBlank) atEntry = ending == Ending::kEntry;
      if (k < programs->last && atEntry) {
        insertAfter = k;
        insertAt = value.size();
      }
    }
    const std::vector<Entry> entries = Entries(value);
    size_t entriesBefore = 0;
    while (entriesBefore < entries.size() && entries[entriesBefore].start < insertAt) ++entriesBefore;
    bool present = false;
    for (size_t i = 0; i < entries.size() && !present; ++i) {
      if (EntryCommand(entries[i].text) == wanted) {
        present = true;
        index = i;
      }
    }
    if (present && entries[index].text[0] == '-') {
      // Disabled ("-"): the program is taken out of its "-" alone, and of
      // every other dash before its first word ("--GL:" or "- -GL:" would
      // still begin with one, and stay disabled).
      for (size_t at = entries[index].start;
           at < value.size() && (value[at] == '-' || value[at] == ' ' || value[at] == '\t'); ++at) {
        if (value[at] != '-') continue;
        size_t k = 0;
        while (k + 1 < pieceStart.size() && pieceStart[k + 1] <= at) ++k;
        const size_t line = programs->first + k;
        const size_t column = (k == 0 ? programs->valueStart : 0) + (at - pieceStart[k]);
        if (edits.empty() || edits.back().line != line) edits.push_back({line, 1, {lines[line]}});
        edits.back().with[0][column] = ' ';
      }
    }
    if (!present && insertAfter != SIZE_MAX) {
      // A line of its own among the others, which all stay as they are.
      index = entriesBefore;
      edits.push_back({insertAfter + 1, 0, {"\t\t" + entry + "\t\t\\n\\"}});
    } else if (!present) {
      // A value on one line: that line is continued to take the entry.
      index = entries.size();
      // Whether the entry needs a "\n" before it is up to the whole value:
      // its last line may hold nothing but blanks.
      std::string last = lines[programs->last];
      if (Continues(last)) last.pop_back();
      if (!EndsAtEntry(value)) last += " \\n";
      edits.push_back({programs->last, 1, {last + "\t\\", "\t\t" + entry + "\t\t\\n"}});
    }
  } else {
    edits.push_back({lines.size(), 0, {"programs:\t\\", "\t\t" + entry + "\t\t\\n"}});
  }

  const std::string selected = std::to_string(index);
  const struct {
    const char* name;
    const std::string& value;
  } settings[] = {{"mode", "one"}, {"selected", selected}};
  for (const auto& setting : settings) {
    if (const Resource* r = Find(resources, setting.name))
      edits.push_back({r->first, r->last - r->first + 1, {ReplacedValue(lines, *r, setting.value)}});
    else
      edits.push_back({lines.size(), 0, {std::string(setting.name) + ":\t\t" + setting.value}});
  }

  // From the bottom up, so that every edit's line numbers still hold; edits
  // at the end keep the order they were made in.
  for (size_t i = edits.size(); i-- > 0;) {
    size_t latest = i;
    for (size_t j = 0; j < i; ++j)
      if (edits[j].line > edits[latest].line) latest = j;
    if (latest != i) std::swap(edits[latest], edits[i]);
  }
  for (size_t i = edits.size(); i-- > 0;) {
    const Edit& e = edits[i];
    lines.erase(lines.begin() + long(e.line), lines.begin() + long(e.line + e.count));
    lines.insert(lines.begin() + long(e.line), e.with.begin(), e.with.end());
  }
  std::string out;
  for (const std::string& line : lines) out += line + '\n';
  *edited = out;
  return true;
}

void RegisterWithXScreenSaver(const char* settingsPath, const char* displayName,
                              const char* screenSaverPath, std::string* problem) {
  const auto say = [&](const std::string& why) {
    *problem += std::string(settingsPath) + ": " + why + "\n";
  };
  char target[PATH_MAX];
  struct stat status;
  // Only the user's own settings are edited: none there, nothing to add to.
  if (!realpath(settingsPath, target) || stat(target, &status) != 0 || !S_ISREG(status.st_mode)) {
    say(std::string(std::strerror(errno)) +
        "; the screen saver was not added to xscreensaver's list (its settings make the file)");
    return;
  }
  // A file the user made read-only is meant to stay as it is, also for root.
  if (access(target, R_OK | W_OK) != 0 || !(status.st_mode & S_IWUSR)) {
    say("not writable; the screen saver was not added to it");
    return;
  }
  const std::string command = ScreenSaverCommand(screenSaverPath);
  if (command.empty()) {
    say("the screen saver's path cannot stand in it");
    return;
  }
  std::ifstream in(target, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  std::string edited;
  if (!in || !SelectScreenSaverProgram(read.str(), displayName, command, &edited)) {
    say("could not be read; left as it is");
    return;
  }
  if (edited == read.str()) return;

  std::string temporary = std::string(target) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    say(std::string("could not be rewritten (") + std::strerror(errno) + "); left as it is");
    return;
  }
  bool written = fchmod(fd, status.st_mode & 07777) == 0;
  for (size_t at = 0; written && at < edited.size();) {
    const ssize_t n = write(fd, edited.data() + at, edited.size() - at);
    written = n > 0;
    if (written) at += static_cast<size_t>(n);
  }
  written = written && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), target) != 0) {
    const std::string why = std::strerror(errno);
    unlink(temporary.c_str());
    say("could not be rewritten (" + why + "); left as it is");
  }
}

}  // namespace plat

namespace plat {

void RegisterScreenSaver(const char* name, const char* path, std::string* problem) {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    *problem += "~/.xscreensaver: no home folder (HOME); the screen saver was not added to it\n";
    return;
  }
  const std::string settings = std::string(home) + "/.xscreensaver";
  RegisterWithXScreenSaver(settings.c_str(), name, path, problem);
}

std::string LastErrorText() { return std::strerror(errno); }

// The settings program replaces the viewer, so that the screen saver just
// chosen is what the user sees next.
void StartScreenSaverSettings(std::string* problem) {
  std::fflush(stdout);
  std::fflush(stderr);
  for (const char* program : {"xscreensaver-settings", "xscreensaver-demo"})
    execlp(program, program, static_cast<char*>(nullptr));
  *problem = std::string("The screen-saver settings: neither xscreensaver-settings nor "
                         "xscreensaver-demo could be started (") +
             std::strerror(errno) + ")";
}

}  // namespace plat
