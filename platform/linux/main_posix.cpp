// The Linux entry point: hands the viewer's start-up the argument text as
// Windows would pass it, with xscreensaver's options in their Windows form.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/view360.h"
#include "platform/linux/platform_sdl.h"

namespace {

// Quoted as the viewer's splitter reads it back: a name with blanks or
// quotes, or an empty one, goes in quotes, each of its quotes doubled.
void AppendArgument(std::string* line, const char* argument) {
  if (!line->empty()) *line += ' ';
  if (*argument && !std::strpbrk(argument, " \"")) {
    *line += argument;
    return;
  }
  *line += '"';
  for (const char* c = argument; *c; ++c) {
    if (*c == '"') *line += '"';
    *line += *c;
  }
  *line += '"';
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
      preview = std::to_string(std::strtol(argv[++i], nullptr, 0));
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
    if (const char* window = std::getenv("XSCREENSAVER_WINDOW"))
      plat::SetScreenSaverWindow(std::strtoul(window, nullptr, 0));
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
