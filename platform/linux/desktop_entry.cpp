// The desktop shortcut on Linux: "NAME.desktop" in the desktop folder of
// the user's XDG configuration (else ~/Desktop), executable, as desktops
// want a launcher to be before they start it.
#include "platform/linux/desktop_entry.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/platform.h"
#include "platform/linux/platform_sdl.h"

namespace plat {

namespace {

// A string value: backslashes and line breaks escaped.
std::string EscapedValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// One Exec argument in double quotes, its field-code percent doubled.
std::string ExecArgument(const char* path) {
  std::string quoted = "\"";
  for (const char* p = path; *p; ++p) {
    if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') quoted += '\\';
    quoted += *p == '%' ? "%%" : std::string(1, *p);
  }
  return quoted + "\"";
}

// The value of XDG_DESKTOP_DIR in the text of user-dirs.dirs: a quoted
// path that is absolute or starts with "$HOME/" (the only forms the file
// allows), backslash escapes undone. Empty when the file names none.
std::string ConfiguredDesktop(const std::string& text, const std::string& home) {
  std::string value;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 17, "XDG_DESKTOP_DIR=\"") != 0) continue;
    std::string path;
    bool closed = false;
    for (size_t i = start + 17; i < line.size() && !closed; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) path += line[++i];
      else if (line[i] == '"') closed = true;
      else path += line[i];
    }
    if (!closed) continue;
    if (path.compare(0, 6, "$HOME/") == 0) path = home + path.substr(5);
    else if (path == "$HOME") path = home;
    if (!path.empty() && path[0] == '/') value = path;  // the last one counts, as in a shell
  }
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  return value;
}

// The folder the user's XDG configuration names for the desktop
// (~/.config/user-dirs.dirs, as xdg-user-dir reads it), else ~/Desktop;
// made when it does not exist yet (a desktop that was never opened).
std::string DesktopFolder() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::string();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string configFolder =
      config && config[0] == '/' ? std::string(config) : std::string(home) + "/.config";
  std::string folder;
  std::ifstream in(configFolder + "/user-dirs.dirs", std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    folder = ConfiguredDesktop(text.str(), home);
  }
  if (folder.empty()) folder = std::string(home) + "/Desktop";
  mkdir(folder.c_str(), 0755);
  struct stat status;
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::string();
  return folder;
}

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// The window icon as a PNG, written whole or not at all.
bool WriteIcon(const std::string& path) {
  uint32_t pixels[kIconSize * kIconSize];
  IconPixels(pixels);
  unsigned char rows[kIconSize][kIconSize * 4];
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const uint32_t p = pixels[y * kIconSize + x];
      unsigned char* rgba = &rows[y][x * 4];
      rgba[0] = (p >> 16) & 0xFF;
      rgba[1] = (p >> 8) & 0xFF;
      rgba[2] = p & 0xFF;
      rgba[3] = p >> 24;
    }
  }
  const std::string temporary = path + ".part";
  bool written = false;
  {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kIconSize;
    image.height = kIconSize;
    image.format = PNG_FORMAT_RGBA;
    written = file && png_image_write_to_stdio(&image, file.get(), 0, rows, kIconSize * 4, nullptr) &&
              std::fflush(file.get()) == 0;
  }
  if (written && ReplaceFile(temporary.c_str(), path.c_str())) return true;
  std::remove(temporary.c_str());
  return false;
}

bool WriteExecutable(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".part";
  bool written = false;
  {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    written = file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
              std::fflush(file.get()) == 0 && chmod(temporary.c_str(), 0755) == 0;
  }
  if (written && ReplaceFile(temporary.c_str(), path.c_str())) return true;
  const int failure = errno;  // what the caller tells
  std::remove(temporary.c_str());
  errno = failure;
  return false;
}

}  // namespace

std::string DesktopEntryText(const char* name, const char* target, const char* workingFolder,
                             const std::string& icon) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + EscapedValue(name) + "\n";
  text += "Comment=Saved panoramas, as thumbnails to choose from\n";
  text += "Exec=" + EscapedValue(ExecArgument(target)) + "\n";
  text += "Path=" + EscapedValue(workingFolder) + "\n";
  if (!icon.empty()) text += "Icon=" + EscapedValue(icon) + "\n";
  text += "Terminal=false\nCategories=Graphics;Viewer;\n";
  return text;
}

// The shortcut has no object to fail: it is a file (0 always); a desktop
// that cannot be found or written is said in problem.
int CreateDesktopShortcut(const char* name, const char* target, const char* workingFolder,
                          std::string* written, std::string* problem) {
  const std::string desktop = DesktopFolder();
  if (desktop.empty()) {
    *problem += "The desktop shortcut: no desktop folder (HOME, ~/.config/user-dirs.dirs)\n";
    return 0;
  }
  std::string icon = target;
  const size_t dot = icon.rfind('.');
  if (dot != std::string::npos && icon.find('/', dot) == std::string::npos) icon.resize(dot);
  icon += ".png";
  if (!WriteIcon(icon)) icon.clear();
  const std::string path = desktop + "/" + name + ".desktop";
  if (WriteExecutable(path, DesktopEntryText(name, target, workingFolder, icon)))
    *written = path;
  else
    *problem += "The desktop shortcut " + path + ": " + std::strerror(errno) + "\n";
  return 0;
}

}  // namespace plat
