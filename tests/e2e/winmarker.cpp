// A stand-in program for the Windows viewer's end-to-end tests under Wine:
// copied under another name (CONTROL.EXE beside a viewer), it leaves a file
// NAME.ran beside itself holding its command line, so that a test sees
// whether it was started.
#include <windows.h>

#include <cstdio>

int main() {
  wchar_t path[MAX_PATH + 8];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  ::lstrcatW(path, L".ran");
  FILE* file = ::_wfopen(path, L"w");
  if (!file) return 1;
  std::fprintf(file, "%ls\n", ::GetCommandLineW());
  std::fclose(file);
  return 0;
}
