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

#include <string>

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

}  // namespace

// The command line in UTF-8, as the core keeps its strings: names outside
// the ANSI code page reach it whole.
int main() {
  const wchar_t* wide = ::GetCommandLineW();
  const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string line(count > 0 ? size_t(count) : 1, '\0');
  if (count > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, line.data(), count, nullptr, nullptr);
  return ViewerStartUp(::GetModuleHandleW(nullptr), nullptr, ArgumentsOf(line.c_str()),
                       ShowState());
}
