// Text between the core and the Win32 wide calls: the core's strings are
// UTF-8 (a string that is not valid UTF-8 is read in the ANSI code page,
// as names from outside builders may come), the system's are UTF-16.
#pragma once

#include <windows.h>

#include <string>

namespace plat {

inline std::wstring Wide(const char* text) {
  if (!text) text = "";
  UINT codePage = CP_UTF8;
  int count = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (count <= 0) {
    codePage = CP_ACP;
    count = ::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  }
  if (count <= 0) return std::wstring();
  std::wstring wide(size_t(count), L'\0');
  ::MultiByteToWideChar(codePage, 0, text, -1, wide.data(), count);
  wide.resize(size_t(count - 1));
  return wide;
}

inline std::string Utf8(const wchar_t* text) {
  const int count = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return std::string();
  std::string utf8(size_t(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), count, nullptr, nullptr);
  utf8.resize(size_t(count - 1));
  return utf8;
}

// The system's own words for an error code (a Win32 code or an HRESULT),
// without the closing full stop and line break.
inline std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? Utf8(text) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

// The system directory (System32), empty when it cannot be had.
inline std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(folder, length);
}

}  // namespace plat
