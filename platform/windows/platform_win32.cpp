// The operating-system operations on Win32: a pass-through, since the core
// already speaks Windows messages, virtual keys and parameter packing.
//
// Text. The core's strings are UTF-8, so that names outside the ANSI code
// page (the degree sign of "360x180° Vorit" under code page 936) survive:
// everything that reaches the system goes through the wide (W) calls, and
// names coming back (module path, command line, found files) are UTF-8.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <initializer_list>
#include <string>

// windows.h maps these names to their A or W variants; the platform layer
// defines operations of the same names.
#undef MessageBox
#undef SendMessage
#undef DefWindowProc
#undef PeekMessage
#undef GetCommandLine
#undef GetSystemDirectory

#include "platform/platform.h"
#include "platform/windows/text_win32.h"

namespace plat {

const char* const kDegreeSign = "\xC2\xB0";

namespace {

HWND ToHwnd(Window window) { return reinterpret_cast<HWND>(window); }
Window ToWindow(HWND hwnd) { return reinterpret_cast<Window>(hwnd); }

HINSTANCE ModuleInstance() { return ::GetModuleHandleW(nullptr); }

// A core string as UTF-16, owned; see the note on text at the top.
struct Widen {
  std::wstring wide;
  const wchar_t* text;
  explicit Widen(const char* narrow) : wide(Wide(narrow)), text(wide.c_str()) {}
  Widen(const Widen&) = delete;
  Widen& operator=(const Widen&) = delete;
};

// Standard error carries UTF-8 whatever the ANSI code page is, as terminals
// and logs that read it expect.
void WriteErrorLine(const wchar_t* caption, const wchar_t* text) {
  for (const wchar_t* part : {caption, L": ", text, L"\n"}) {
    const int count = ::WideCharToMultiByte(CP_UTF8, 0, part, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 1) continue;
    char* utf8 = new char[count];
    ::WideCharToMultiByte(CP_UTF8, 0, part, -1, utf8, count, nullptr, nullptr);
    std::fputs(utf8, stderr);
    delete[] utf8;
  }
  std::fflush(stderr);
}

// The viewer registers one window class; its procedure is reached through
// this thunk, which converts between the Win32 and the platform types.
WindowProcedure windowProcedure = nullptr;

LRESULT CALLBACK WindowThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!windowProcedure) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  return windowProcedure(ToWindow(hwnd), message, wParam, lParam);
}

Rect ToRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

bool Contains(const HWND* list, int count, HWND hwnd) {
  for (int i = 0; i < count; ++i)
    if (list[i] == hwnd) return true;
  return false;
}

// Waits, answering messages other threads send meanwhile: a closing instance
// that changes the display mode back sends to every top-level thread, and
// would otherwise wait for this one.
void WaitAnsweringSends(DWORD milliseconds) {
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_SENDMESSAGE);
  MSG msg;
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

bool GetModulePath(char* path, size_t size) {
  if (size == 0) return false;
  wchar_t wide[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, wide, 32768);
  // A path that does not fit comes back truncated with length == size.
  const std::string utf8 = length == 0 || length >= 32768 ? std::string() : Utf8(wide);
  if (utf8.empty() || utf8.size() >= size) {
    path[0] = '\0';
    return false;
  }
  utf8.copy(path, utf8.size());
  path[utf8.size()] = '\0';
  return true;
}

const char* GetCommandLine() {
  static const std::string line = Utf8(::GetCommandLineW());
  return line.c_str();
}

void ExitProcess(int code) {
  ::ExitProcess(static_cast<UINT>(code));
  __builtin_unreachable();
}

// Each window found gets one WM_CLOSE and perInstanceMs to disappear. One
// that does not answer or does not go away is left alone from then on, so a
// hung instance delays the start by its timeout instead of forever.
void CloseInstances(const char* className, uint32_t perInstanceMs) {
  constexpr int kMaxAbandoned = 64;
  HWND abandoned[kMaxAbandoned];
  int abandonedCount = 0;
  Widen name(className);
  while (abandonedCount < kMaxAbandoned) {
    HWND hwnd = ::FindWindowExW(nullptr, nullptr, name.text, nullptr);
    while (hwnd && Contains(abandoned, abandonedCount, hwnd))
      hwnd = ::FindWindowExW(nullptr, hwnd, name.text, nullptr);
    if (!hwnd) return;
    DWORD start = ::GetTickCount();
    DWORD_PTR result = 0;
    if (::SendMessageTimeoutW(hwnd, WM_CLOSE, 0, 0, SMTO_NORMAL, perInstanceMs, &result)) {
      while (::IsWindow(hwnd) && ::GetTickCount() - start < perInstanceMs) WaitAnsweringSends(10);
    }
    if (::IsWindow(hwnd)) abandoned[abandonedCount++] = hwnd;
  }
}

bool RegisterWindowClass(const char* className, WindowProcedure procedure, int iconId) {
  Widen name(className);
  WNDCLASSW windowClass = {};
  windowClass.style = 0;
  windowClass.lpfnWndProc = WindowThunk;
  windowClass.hInstance = ModuleInstance();
  windowClass.hIcon = ::LoadIconW(ModuleInstance(), MAKEINTRESOURCEW(iconId));
  windowClass.lpszClassName = name.text;
  windowProcedure = procedure;
  return ::RegisterClassW(&windowClass) != 0;
}

void UnregisterWindowClass(const char* className) {
  Widen name(className);
  ::UnregisterClassW(name.text, ModuleInstance());
}

Window CreatePopupWindow(const char* className, const char* title, const Rect& rect,
                         Window owner, bool topmost) {
  Widen name(className);
  Widen caption(title);
  HWND hwnd = ::CreateWindowExW(topmost ? WS_EX_TOPMOST : 0, name.text, caption.text, WS_POPUP,
                                rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, ToHwnd(owner), nullptr,
                                ModuleInstance(), nullptr);
  return ToWindow(hwnd);
}

// Handles are 32-bit values sign-extended to pointer width.
Window WindowFromHandleValue(long value) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(value));
  return ::IsWindow(hwnd) ? ToWindow(hwnd) : nullptr;
}

void ShowWindow(Window window) { ::ShowWindow(ToHwnd(window), SW_SHOW); }
void HideWindow(Window window) { ::ShowWindow(ToHwnd(window), SW_HIDE); }
void UpdateWindow(Window window) { ::UpdateWindow(ToHwnd(window)); }
void DestroyWindow(Window window) { ::DestroyWindow(ToHwnd(window)); }

bool GetWindowRect(Window window, Rect* rect) {
  RECT r;
  if (!::GetWindowRect(ToHwnd(window), &r)) return false;
  *rect = ToRect(r);
  return true;
}

bool GetClientRect(Window window, Rect* rect) {
  RECT r;
  if (!::GetClientRect(ToHwnd(window), &r)) return false;
  *rect = ToRect(r);
  return true;
}

bool ClientToScreen(Window window, int32_t* x, int32_t* y) {
  POINT point = {*x, *y};
  if (!::ClientToScreen(ToHwnd(window), &point)) return false;
  *x = point.x;
  *y = point.y;
  return true;
}

void SetWindowPosTopmost(Window window, int32_t x, int32_t y, int32_t width, int32_t height) {
  ::SetWindowPos(ToHwnd(window), HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
}

Rect PlaceWindowed(Window window) {
  const Rect desktop = GetDesktopRect();
  SetWindowPosTopmost(window, 0, 0, desktop.right - desktop.left, desktop.bottom - desktop.top);
  return desktop;
}

bool IsWindowVisible(Window window) { return ::IsWindowVisible(ToHwnd(window)) != 0; }
bool IsIconic(Window window) { return ::IsIconic(ToHwnd(window)) != 0; }

Rect GetDesktopRect() {
  RECT r = {};
  ::GetClientRect(::GetDesktopWindow(), &r);
  return ToRect(r);
}

bool PeekMessage(Message* message, bool remove) {
  MSG msg;
  if (!::PeekMessageW(&msg, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE)) return false;
  *message = Message{ToWindow(msg.hwnd), msg.message, msg.wParam, msg.lParam};
  return true;
}

void TranslateAndDispatch(const Message& message) {
  MSG msg = {};
  msg.hwnd = ToHwnd(message.window);
  msg.message = message.message;
  msg.wParam = message.wParam;
  msg.lParam = message.lParam;
  msg.time = ::GetMessageTime();
  DWORD position = ::GetMessagePos();
  msg.pt = POINT{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}

void WaitMessage() { ::WaitMessage(); }
void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

intptr_t SendMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::SendMessageW(ToHwnd(window), message, wParam, lParam);
}

intptr_t DefWindowProc(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::DefWindowProcW(ToHwnd(window), message, wParam, lParam);
}

int ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

bool GetCursorPos(int32_t* x, int32_t* y) {
  POINT point;
  if (!::GetCursorPos(&point)) return false;
  *x = point.x;
  *y = point.y;
  return true;
}

bool SetCursorPos(int32_t x, int32_t y) { return ::SetCursorPos(x, y) != 0; }

void SetCursorShape(PointerShape shape) {
  ::SetCursor(::LoadCursorA(nullptr, shape == kPointerWait ? IDC_WAIT : IDC_ARROW));
}

int16_t GetAsyncKeyState(int virtualKey) { return ::GetAsyncKeyState(virtualKey); }

uint32_t GetTickCount() { return ::GetTickCount(); }

bool QueryPerformanceFrequency(int64_t* frequency) {
  LARGE_INTEGER value;
  if (!::QueryPerformanceFrequency(&value)) return false;
  *frequency = value.QuadPart;
  return true;
}

bool QueryPerformanceCounter(int64_t* counter) {
  LARGE_INTEGER value;
  if (!::QueryPerformanceCounter(&value)) return false;
  *counter = value.QuadPart;
  return true;
}

uint32_t TimeGetTime() { return ::timeGetTime(); }
void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

// Topmost, so that the box is not hidden behind the viewer's own topmost
// full-screen window when it comes while that window is up.
void MessageBox(const char* text, const char* caption) {
  Widen wideText(text);
  Widen wideCaption(caption);
  WriteErrorLine(wideCaption.text, wideText.text);
  ::MessageBoxW(nullptr, wideText.text, wideCaption.text, MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
}

void ReportFatalError(const char* text, const char* caption) { MessageBox(text, caption); }

std::vector<std::string> FindFiles(const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(Wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Utf8(found.cFileName));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

void* AllocateBlock(size_t bytes) {
  if (bytes == 0) return nullptr;
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeBlock(void* block, size_t) {
  if (block) ::VirtualFree(block, 0, MEM_RELEASE);
}

// Decommitted pages leave the working set and the commit charge; the
// release of the whole block takes them along.
void ReleasePages(void* start, size_t bytes) {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  const uintptr_t page = system.dwPageSize;
  const uintptr_t first = (uintptr_t(start) + page - 1) / page * page;
  const uintptr_t end = (uintptr_t(start) + bytes) / page * page;
  if (end > first) ::VirtualFree(reinterpret_cast<void*>(first), end - first, MEM_DECOMMIT);
}

}  // namespace plat
