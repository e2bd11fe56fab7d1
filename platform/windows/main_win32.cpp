// The Windows entry point: hands the module, the command line after the
// program's name and the show state to the viewer's own start-up.
//
// The viewer's start-up is called WinMain too, with portable parameter types.
// mingw gives every function named WinMain C linkage, so that name cannot be
// declared a second time beside <windows.h>' one: the start-up is declared
// here under another name bound to its symbol, and this file provides main()
// (linked with -mwindows, so no console opens) in place of mingw's own
// main-to-WinMain bridge.
#include <windows.h>
#undef MessageBox

#include <cstring>
#include <string>

#include "app/command_line.h"
#include "platform/platform.h"

extern "C" int ViewerStartUp(void* instance, void* previousInstance, const char* commandLine,
                             int showState) __asm__("WinMain");

namespace {

// The text after the program's name, as Windows passes lpCmdLine: a quoted
// name runs to its closing quote, an unquoted one to the first blank; the
// blanks after it are skipped.
const char* ArgumentsOf(const char* line) {
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

int ShowState() {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  ::GetStartupInfoA(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}

constexpr char kPlatformHelp[] =
    "\n"
    "Named \".scr\", the viewer is a screen saver: /s runs it, /c configures it\n"
    "(it has nothing to configure), /p HWND draws the preview into the window HWND.\n";

// --help, --version and unknown options: printed for a console (or a
// program that reads the output) and, since a GUI program started from
// Explorer or a shortcut has neither, shown in a message box as well.
int Answer(ViewerRequest request, const std::string& unknown) {
  const int code = PrintViewerAnswer(request, unknown, kPlatformHelp);
  plat::MessageBox(ViewerAnswerText(request, unknown, kPlatformHelp).c_str(), ViewerCaption());
  return code;
}

}  // namespace

// The command line in UTF-8, as the core keeps its strings: names outside
// the ANSI code page reach it whole.
int main() {
  const wchar_t* wide = ::GetCommandLineW();
  const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string line(count > 0 ? size_t(count) : 1, '\0');
  if (count > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, line.data(), count, nullptr, nullptr);
  const char* arguments = ArgumentsOf(line.c_str());
  std::string path(32768, '\0');
  if (!plat::GetModulePath(path.data(), path.size())) path[0] = '\0';
  path.resize(std::strlen(path.c_str()));
  std::string unknown;
  const ViewerRequest request = CheckViewerCommandLine(path.c_str(), arguments, &unknown);
  if (request != ViewerRequest::kRun) return Answer(request, unknown);
  return ViewerStartUp(::GetModuleHandleW(nullptr), nullptr, arguments, ShowState());
}
