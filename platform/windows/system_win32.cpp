// Files and processors on Win32. Paths arrive as UTF-8 and go to the
// system's wide calls (text_win32.h converts); names coming back from it
// are UTF-8.
#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <cstdlib>

#include "platform/system.h"
#include "platform/windows/text_win32.h"

namespace plat {

// Serves the program's command line, file, folder and processor queries with direct system calls.
// Failures come back as results: the calls that take error return false and fill it. Two things
// are shared: MakeFolder relies on KindOfPath, and ProgramArguments leaves the old console code
// page in a variable for an exit handler.
const char* const kPathSeparator = "\\";

namespace {

UINT consoleCodePage = 0;

void RestoreConsoleCodePage() { ::SetConsoleOutputCP(consoleCodePage); }

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// The arguments passed in are ignored, as their narrow form can lose characters; the wide command
// line is split again, without the program's name at index 0.
std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i) arguments.push_back(Utf8(wide[i]));
  if (wide) ::LocalFree(wide);
  // Messages name files in UTF-8; a console shows them as such while the
  // program runs.
  consoleCodePage = ::GetConsoleOutputCP();
  // Zero means no console. The handler is registered only after a successful switch.
  if (consoleCodePage && consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
    std::atexit(RestoreConsoleCodePage);
  return arguments;
}

FILE* OpenFile(const char* path, const char* mode) {
  return ::_wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

PathKind KindOfPath(const char* path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
  return (attributes & FILE_ATTRIBUTE_DEVICE) ? PathKind::kOther : PathKind::kFile;
}

bool MakeFolder(const char* path, std::string* error) {
  if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) return true;
  // Read first, as the system call in KindOfPath can overwrite it.
  const DWORD code = ::GetLastError();
  // A file of that name gives the same code, so the kind decides.
  if (code == ERROR_ALREADY_EXISTS && KindOfPath(path) == PathKind::kFolder) return true;
  *error = ErrorText(code);
  return false;
}

bool FolderNames(const char* path, std::vector<std::string>* names, std::string* error) {
  std::wstring pattern = Wide(path);
  // An empty path stays bare and lists the current folder; "logs" becomes "logs\*".
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    *error = ErrorText(::GetLastError());
    return false;
  }
  names->clear();
  do {
    // Drops "." and "..", and with them any other name starting with a dot.
    if (found.cFileName[0] != L'.') names->push_back(Utf8(found.cFileName));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return true;
}

// Writes a temporary file beside the target and renames it over the target last, so a failed write
// leaves the old contents in place.
bool WriteFileReplacing(const char* path, const void* bytes, size_t size, unsigned,
                        std::string* error) {
  const std::wstring target = Wide(path);
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // A name no other file has: the process and a counter, tried until one is free.
  for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    temporary = target + L".part-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(attempt);
    file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    // Other errors, such as a missing folder, would only repeat.
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot create a file beside it: " + ErrorText(::GetLastError());
    return false;
  }
  bool ok = true;
  for (size_t written = 0; ok && written < size;) {
    // WriteFile takes a 32-bit count, so 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB.
    const DWORD chunk = DWORD(std::min<size_t>(size - written, 1u << 30));
    DWORD done = 0;
    ok = ::WriteFile(file, static_cast<const char*>(bytes) + written, chunk, &done, nullptr) &&
         done > 0;
    written += done;
  }
  ok = ok && ::FlushFileBuffers(file);
  // Kept now because CloseHandle and DeleteFileW can change the last error.
  DWORD failure = ::GetLastError();
  // The handle allows no sharing, so it must be closed before the rename.
  if (!::CloseHandle(file) && ok) {
    ok = false;
    failure = ::GetLastError();
  }
  if (ok && !::MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    failure = ::GetLastError();
  }
  if (!ok) {
    ::DeleteFileW(temporary.c_str());
    *error = ErrorText(failure);
  }
  return ok;
}

bool IsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

int32_t UsableCores() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int32_t count = 0;
  // Each step clears the lowest set bit: 1011 goes to 1010, 1000, 0, which counts three.
  for (; process; process &= process - 1) ++count;
  return count;
}

}  // namespace plat
