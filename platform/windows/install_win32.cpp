// Installation on Win32: where the places and the screen saver go, the
// screen saver in the registry and "System.ini", the shell link on the
// desktop and the display settings' screen-saver page. Every name goes
// through the wide calls, so that names outside the ANSI code page (the
// degree sign under code page 936) reach the system whole.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <string>

#undef ReplaceFile
#undef GetSystemDirectory

#include "platform/platform.h"
#include "platform/windows/text_win32.h"

namespace plat {

namespace {

// Whether files can be made in the places folder of folder (made on the
// way): only elevated administrators may write into System32 on current
// Windows.
bool PlacesFolderWritable(const std::wstring& folder) {
  const std::wstring places = folder + L"\\voritler";
  if (!::CreateDirectoryW(places.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return false;
  const std::wstring probe = places + L"\\.vorit-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

// The system directory where its places folder can be written, else the
// user's own %LOCALAPPDATA%\Vorit, for the saves and for the browser and
// the slide show that read the places back.
std::string PlacesBase() {
  const std::wstring system = SystemFolder();
  if (!system.empty() && PlacesFolderWritable(system)) return Utf8(system.c_str());
  wchar_t local[MAX_PATH];
  if (::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, local) !=
      S_OK)
    return std::string();
  const std::wstring own = std::wstring(local) + L"\\Vorit";
  ::CreateDirectoryW(own.c_str(), nullptr);  // one that cannot be made shows at the copy
  return Utf8(own.c_str());
}

bool InSystemFolder(const std::wstring& path) {
  const std::wstring system = SystemFolder() + L"\\";
  return system.size() > 1 && path.size() > system.size() &&
         ::_wcsnicmp(path.c_str(), system.c_str(), system.size()) == 0;
}

}  // namespace

bool GetSystemDirectory(char* path, size_t size) {
  static const std::string base = PlacesBase();
  if (base.empty() || base.size() >= size) {
    if (size) path[0] = 0;
    return false;
  }
  base.copy(path, base.size());
  path[base.size()] = 0;
  return true;
}

std::string LastErrorText() { return ErrorText(::GetLastError()); }

bool ReplaceFile(const char* from, const char* to) {
  return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool MarkExecutable(const char*) { return true; }

// The display settings read the screen saver from the user's desktop key,
// and a policy key where one is set; both are opened, never created. One in
// System32 is named by its short path, as old readers of "System.ini" want
// it; one in the user's own folder by its full path, which SCRNSAVE.EXE
// takes (and "System.ini", which a standard user cannot write, is left).
void RegisterScreenSaver(const char* /*name: the .scr carries its own*/, const char* path,
                         std::string* problem) {
  static const wchar_t* const kKeys[] = {
      L"Control Panel\\Desktop", L"Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop"};
  static const char* const kKeyNames[] = {
      "HKCU\\Control Panel\\Desktop",
      "HKCU\\Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop"};
  const std::wstring full = Wide(path);
  const bool inSystem = InSystemFolder(full);
  std::wstring value = full;
  if (inSystem) {
    wchar_t shortPath[260] = {};
    ::SetLastError(0);
    const DWORD length = ::GetShortPathNameW(full.c_str(), shortPath, 260);
    if (length == 0 && ::GetLastError() != 0) {
      *problem += std::string("The short name of ") + path + ": " + LastErrorText() +
                  "; the screen saver was not registered\n";
      return;
    }
    if (length >= 260) {
      *problem += std::string("The short name of ") + path +
                  ": too long; the screen saver was not registered\n";
      return;
    }
    value = shortPath;
  }
  for (int i = 0; i < 2; ++i) {
    HKEY key;
    LONG result = ::RegOpenKeyExW(HKEY_CURRENT_USER, kKeys[i], 0, KEY_SET_VALUE, &key);
    if (result != ERROR_SUCCESS) {
      // The policy key is there only where an administrator set one.
      if (i == 0) *problem += std::string(kKeyNames[i]) + ": " + ErrorText(DWORD(result)) + "\n";
      continue;
    }
    if (i == 0 && inSystem &&
        !::WritePrivateProfileStringW(L"boot", L"SCRNSAVE.EXE", value.c_str(), L"System.ini"))
      *problem += "SCRNSAVE.EXE in System.ini: " + LastErrorText() + "\n";
    result = ::RegSetValueExW(key, L"SCRNSAVE.EXE", 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.c_str()),
                              DWORD((value.size() + 1) * sizeof(wchar_t)));
    if (result == ERROR_SUCCESS)
      result = ::RegSetValueExW(key, L"ScreenSaveActive", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(L"1"), 2 * sizeof(wchar_t));
    if (result != ERROR_SUCCESS)
      *problem += std::string("SCRNSAVE.EXE under ") + kKeyNames[i] + ": " +
                  ErrorText(DWORD(result)) + "\n";
    ::RegCloseKey(key);
  }
}

int CreateDesktopShortcut(const char* name, const char* target, const char* workingFolder,
                          std::string* written, std::string* problem) {
  ::CoInitialize(nullptr);  // already initialised is as good
  LPITEMIDLIST desktopList = nullptr;
  HRESULT result = ::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktopList);
  if (result != S_OK) {
    *problem += "The desktop shortcut: no desktop folder (" + ErrorText(DWORD(result)) + ")\n";
    return 0;
  }
  wchar_t desktop[MAX_PATH] = {};
  const BOOL found = ::SHGetPathFromIDListW(desktopList, desktop);
  ::CoTaskMemFree(desktopList);
  if (!found) {
    *problem += "The desktop shortcut: the desktop is no folder\n";
    return 0;
  }
  const std::wstring path = std::wstring(desktop) + L"\\" + Wide(name) + L".lnk";
  const std::string shownPath = Utf8(path.c_str());

  IShellLinkW* link = nullptr;
  result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link));
  if (FAILED(result)) {
    *problem += "The desktop shortcut " + shownPath + ": " + ErrorText(DWORD(result)) + "\n";
    return -1;
  }
  link->SetPath(Wide(target).c_str());
  link->SetWorkingDirectory(Wide(workingFolder).c_str());
  IPersistFile* file = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(result)) {
    result = file->Save(path.c_str(), TRUE);
    file->Release();
  }
  if (FAILED(result))
    *problem += "The desktop shortcut " + shownPath + ": " + ErrorText(DWORD(result)) + "\n";
  else
    *written = shownPath;
  link->Release();
  return 0;
}

// The system's own control.exe, by its full path and with the system
// directory as its working folder: a CONTROL.EXE beside a downloaded viewer
// or in the working folder is never the one started. The viewer ends as
// soon as it runs.
void StartScreenSaverSettings(std::string* problem) {
  const std::wstring system = SystemFolder();
  const std::wstring control = system + L"\\control.exe";
  wchar_t commandLine[] = L"control.exe DESK.CPL,@0,1";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (system.empty() || !::CreateProcessW(control.c_str(), commandLine, nullptr, nullptr, FALSE, 0,
                                          nullptr, system.c_str(), &startup, &process)) {
    *problem = "The display settings (" + Utf8(control.c_str()) + "): " + LastErrorText();
    return;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ExitProcess(0);
}

}  // namespace plat
