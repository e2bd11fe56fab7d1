// Installation on Win32: the screen saver in the registry and "System.ini",
// the shell link on the desktop and the display settings' screen-saver page.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>

#undef ReplaceFile

#include "platform/platform.h"

namespace plat {

bool ReplaceFile(const char* from, const char* to) {
  return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool MarkExecutable(const char*) { return true; }

// The display settings read the screen saver from the user's desktop key,
// and a policy key where one is set; both are opened, never created.
void RegisterScreenSaver(const char* /*name: the .scr carries its own*/, const char* path) {
  static const char* const kKeys[] = {
      "Control Panel\\Desktop",
      "Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop"};
  for (int i = 0; i < 2; ++i) {
    HKEY key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kKeys[i], 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
      continue;
    char shortPath[260] = {};
    ::SetLastError(0);
    const DWORD length = ::GetShortPathNameA(path, shortPath, sizeof shortPath);
    if ((length != 0 && length < sizeof shortPath) || (length == 0 && ::GetLastError() == 0)) {
      if (i == 0) ::WritePrivateProfileStringA("boot", "SCRNSAVE.EXE", shortPath, "System.ini");
      const BYTE* value = reinterpret_cast<const BYTE*>(shortPath);
      if (::RegSetValueExA(key, "SCRNSAVE.EXE", 0, REG_SZ, value,
                           static_cast<DWORD>(std::strlen(shortPath) + 1)) == ERROR_SUCCESS)
        ::RegSetValueExA(key, "ScreenSaveActive", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"),
                         2);
    }
    ::RegCloseKey(key);
  }
}

int CreateDesktopShortcut(const char* name, const char* target, const char* workingFolder) {
  ::CoInitialize(nullptr);  // already initialised is as good
  LPITEMIDLIST desktopList = nullptr;
  if (::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktopList) != S_OK) return 0;
  char desktop[MAX_PATH] = {};
  const BOOL found = ::SHGetPathFromIDListA(desktopList, desktop);
  IMalloc* allocator = nullptr;
  if (::SHGetMalloc(&allocator) == S_OK) {
    allocator->Free(desktopList);
    allocator->Release();
  }
  if (!found) return 0;
  char path[MAX_PATH];
  const int length = std::snprintf(path, sizeof path, "%s\\%s.lnk", desktop, name);
  if (length < 0 || length >= static_cast<int>(sizeof path)) return 0;

  IShellLinkA* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
    return -1;
  link->SetPath(target);
  link->SetWorkingDirectory(workingFolder);
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t widePath[MAX_PATH];
    if (::MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) > 0)
      file->Save(widePath, TRUE);
    file->Release();
  }
  link->Release();
  return 0;
}

// CONTROL.EXE opens the display settings at their screen-saver page; the
// viewer ends as soon as it has been started.
void StartScreenSaverSettings() {
  char commandLine[] = "CONTROL.EXE DESK.CPL,@0,1";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
    return;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ExitProcess(0);
}

}  // namespace plat
