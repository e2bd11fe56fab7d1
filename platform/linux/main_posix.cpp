// The Linux entry point: hands the viewer's start-up the argument text as
// Windows would pass it, with xscreensaver's options in their Windows form.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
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
// "PROGRAM --root --window-id 0x..." (the settings' preview pane); its other
// hack options mean nothing here.
struct Arguments {
  std::vector<const char*> rest;  // the viewer's own arguments
  const char* windowId = nullptr;
  const char* windowIdOption = nullptr;
  bool root = false;
};

Arguments SortArguments(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    if (IsOption(argv[i], "window-id") && i + 1 < argc) {
      a.windowIdOption = argv[i];
      a.windowId = argv[++i];
    } else if (IsOption(argv[i], "root")) {
      a.root = true;
    } else if (IsOption(argv[i], "visual") && i + 1 < argc) {
      ++i;
    } else if (!IsOption(argv[i], "window") && !IsOption(argv[i], "fps")) {
      a.rest.push_back(argv[i]);
    }
  }
  return a;
}

// The arguments as Windows would pass them, with xscreensaver's run modes
// in their Windows form.
std::string ArgumentText(const Arguments& a) {
  if (a.windowId) return "/p " + std::to_string(WindowId(a.windowIdOption, a.windowId));
  if (a.root) {
    if (const char* window = std::getenv("XSCREENSAVER_WINDOW")) {
      if (!plat::SetScreenSaverWindow(WindowId("XSCREENSAVER_WINDOW", window)))
        Refuse("XSCREENSAVER_WINDOW", window, "names no window");
    }
    return "/s";
  }
  std::string line;
  for (const char* argument : a.rest) AppendArgument(&line, argument);
  return line;
}

constexpr char kPlatformHelp[] =
    "\n"
    "As an xscreensaver hack: vorit --root draws on xscreensaver's window,\n"
    "vorit --root --window-id ID into the window ID (the settings' preview).\n";

}  // namespace

int main(int argc, char** argv) {
  const Arguments sorted = SortArguments(argc, argv);
  char self[260];
  const char* path = plat::GetModulePath(self, sizeof self) ? self : argv[0];
  std::string unknown;
  const ViewerRequest request =
      CheckViewerArguments(path, int(sorted.rest.size()), sorted.rest.data(), &unknown);
  if (request != ViewerRequest::kRun) return PrintViewerAnswer(request, unknown, kPlatformHelp);
  plat::HandleTermination();
  std::string arguments = ArgumentText(sorted);
  std::string full;
  AppendArgument(&full, path);
  if (!arguments.empty()) full += " " + arguments;
  plat::SetProcessCommandLine(full.c_str());
  static int instance;
  int code = WinMain(&instance, nullptr, arguments.c_str(), 1);
  plat::ExitProcess(code);
}
