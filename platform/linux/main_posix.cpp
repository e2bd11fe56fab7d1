// The Linux entry point: hands the viewer's start-up the argument text as
// Windows would pass it, with xscreensaver's options in their Windows form.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/view360.h"
#include "platform/linux/platform_sdl.h"

namespace {

void AppendArgument(std::string* line, const char* argument) {
  if (!line->empty()) *line += ' ';
  if (std::strchr(argument, ' ')) {
    *line += '"';
    *line += argument;
    *line += '"';
  } else {
    *line += argument;
  }
}

[[noreturn]] void Refuse(const char* source, const char* value, const char* reason) {
  std::fprintf(stderr, "Vorit: %s \"%s\" %s\n", source, value, reason);
  plat::ExitProcess(1);
}

// A window id as xscreensaver writes it: decimal, or hexadecimal after
// "0x"; X ids have at most 32 bits.
unsigned long WindowId(const char* source, const char* text) {
  char* end = nullptr;
  errno = 0;
  unsigned long id = std::strtoul(text, &end, 0);
  if (!(text[0] >= '0' && text[0] <= '9') || *end || errno || id > 0xFFFFFFFFul)
    Refuse(source, text, "is not a window id");
  return id;
}

bool IsOption(const char* argument, const char* name) {
  if (argument[0] != '-') return false;
  const char* bare = argument[1] == '-' ? argument + 2 : argument + 1;
  return std::strcmp(bare, name) == 0;
}

// xscreensaver runs a hack as "PROGRAM --root" (full screen) or
// "PROGRAM --root --window-id 0x..." (the settings' preview pane).
std::string ArgumentText(int argc, char** argv) {
  std::string line;
  std::string preview;
  bool root = false;
  for (int i = 1; i < argc; ++i) {
    if (IsOption(argv[i], "window-id") && i + 1 < argc) {
      preview = std::to_string(WindowId(argv[i], argv[i + 1]));
      ++i;
    } else if (IsOption(argv[i], "root")) {
      root = true;
    } else if (IsOption(argv[i], "visual") && i + 1 < argc) {
      ++i;
    } else if (IsOption(argv[i], "window") || IsOption(argv[i], "fps")) {
    } else {
      AppendArgument(&line, argv[i]);
    }
  }
  if (!preview.empty()) return "/p " + preview;
  if (root) {
    if (const char* window = std::getenv("XSCREENSAVER_WINDOW")) {
      if (!plat::SetScreenSaverWindow(WindowId("XSCREENSAVER_WINDOW", window)))
        Refuse("XSCREENSAVER_WINDOW", window, "names no window");
    }
    return "/s";
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  plat::HandleTermination();
  std::string arguments = ArgumentText(argc, argv);
  char self[260];
  std::string full;
  AppendArgument(&full, plat::GetModulePath(self, sizeof self) ? self : argv[0]);
  if (!arguments.empty()) full += " " + arguments;
  plat::SetProcessCommandLine(full.c_str());
  static int instance;
  int code = WinMain(&instance, nullptr, arguments.c_str(), 1);
  plat::ExitProcess(code);
}
