// The operating-system operations the viewer calls.
//
// The core is written against Windows-shaped operations: messages carry the
// Windows numbers and parameter packing, keys are virtual-key codes. One
// implementation is linked per build: linux/ (SDL2, POSIX and X11) or
// windows/ (Win32).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system.h"

namespace plat {

// A window of the viewer, or an adopted foreign window (screen-saver preview).
struct WindowObject;
using Window = WindowObject*;

struct Rect {
  int32_t left, top, right, bottom;
};

// Message numbers, as Windows numbers them.
enum : uint32_t {
  kWmDestroy = 0x0002,
  kWmSize = 0x0005,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmSysKeyDown = 0x0104,
  kWmSysKeyUp = 0x0105,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  kWmRButtonDown = 0x0204,
  kWmRButtonUp = 0x0205,
  kWmMButtonDown = 0x0207,
  kWmMButtonUp = 0x0208,
  kWmMouseWheel = 0x020A,
  kWmMouseHWheel = 0x020E,
};

// Bit 24 of a key message's second parameter: a key of the separate
// navigation block (or another extended key).
constexpr intptr_t kKeyExtended = intptr_t{1} << 24;

struct Message {
  Window window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

using WindowProcedure = intptr_t (*)(Window window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

// The degree sign in the core's strings, which are UTF-8 on both
// platforms: the system's names and prefixes ("360x180° ", "360° ") are
// composed with it.
extern const char* const kDegreeSign;

// Process and files.
// The folder where the viewer keeps its places folder and its screen saver,
// without a trailing separator: on Windows the system directory where the
// user may write there, else the user's own %LOCALAPPDATA%\Vorit (made when
// first needed); $XDG_DATA_HOME/vorit on Linux. False when it cannot be
// had or is longer than size - 1.
bool GetSystemDirectory(char* path, size_t size);
// Full path of the running executable; false when it cannot be had or is
// longer than size - 1.
bool GetModulePath(char* path, size_t size);
[[noreturn]] void ExitProcess(int code);
// Puts the file from in the place of to (both in one folder), replacing an
// existing to in one step where the system can.
bool ReplaceFile(const char* from, const char* to);
// Lets the file at path be started as a program, where the system asks for
// more than its name (a no-op on Windows).
bool MarkExecutable(const char* path);
// The names of the files (folders left out) that a wildcard search finds,
// in the order of the search: pattern is a folder followed by a name
// pattern in which '*' stands for any run of characters and '?' for one.
// Windows rules everywhere: A-Z match either case, and a pattern ending in
// ".*" also finds names without a dot.
std::vector<std::string> FindFiles(const char* pattern);
// The whole command line, the executable's name included, as Windows keeps it.
const char* GetCommandLine();

// Earlier instances: asks every window of the class on this desktop to
// close and waits (at most perInstanceMs for each) until it has.
void CloseInstances(const char* className, uint32_t perInstanceMs);

// Windows and messages.
bool RegisterWindowClass(const char* className, WindowProcedure procedure, int iconId);
void UnregisterWindowClass(const char* className);
// A popup (borderless, not yet visible) window; topmost when asked, where the
// platform keeps topmost windows (Windows). On Linux the desktop's window
// manager stacks the viewer's window with the others.
Window CreatePopupWindow(const char* className, const char* title, const Rect& rect,
                         Window owner, bool topmost);
// The window behind a handle value given on a command line ("/p 5000");
// nullptr when the value names no window. A window adopted this way that
// is destroyed later closes the viewer (WM_CLOSE), as its host ending does.
Window WindowFromHandleValue(long value);
void ShowWindow(Window window);
void HideWindow(Window window);
void UpdateWindow(Window window);
void DestroyWindow(Window window);
bool GetWindowRect(Window window, Rect* rect);   // screen coordinates
bool GetClientRect(Window window, Rect* rect);   // (0, 0, width, height)
bool ClientToScreen(Window window, int32_t* x, int32_t* y);
// Moves and sizes a window without activating it; topmost on Windows (on
// Linux the window manager stacks it).
void SetWindowPosTopmost(Window window, int32_t x, int32_t y, int32_t width, int32_t height);
// Windowed mode: sets the viewer's window up for it and returns its
// rectangle in screen coordinates. Windows: the topmost popup over the whole
// desktop. Linux: a normal window of the desktop, decorated, movable and
// resizable, where it was when last windowed (at first centred, two thirds
// of the desktop's size); its size may change afterwards (WM_SIZE).
Rect PlaceWindowed(Window window);
bool IsWindowVisible(Window window);
bool IsIconic(Window window);
// Client rectangle of the desktop (the primary screen).
Rect GetDesktopRect();

bool PeekMessage(Message* message, bool remove);
void TranslateAndDispatch(const Message& message);
void WaitMessage();
void PostQuitMessage(int exitCode);
intptr_t SendMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DefWindowProc(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Cursor and keyboard.
// Changes the system's show count by one; returns the new count.
int ShowCursor(bool show);
bool GetCursorPos(int32_t* x, int32_t* y);   // screen coordinates
bool SetCursorPos(int32_t x, int32_t y);
enum PointerShape { kPointerArrow, kPointerWait };
void SetCursorShape(PointerShape shape);
// The asynchronous state of a key, top bit set while it is held.
int16_t GetAsyncKeyState(int virtualKey);

// Zeroed memory straight from the system, for image buffers and panorama
// bodies of megabytes: freed, it goes back to the system at once, where the
// C library's heap might keep it. nullptr when there is none.
void* AllocateBlock(size_t bytes);
void FreeBlock(void* block, size_t bytes);
// Gives the whole pages inside [start, start + bytes) of a block back to the
// system while the block lives on: what they held is not read again.
void ReleasePages(void* start, size_t bytes);

// Time.
uint32_t GetTickCount();
bool QueryPerformanceFrequency(int64_t* frequency);
bool QueryPerformanceCounter(int64_t* counter);
uint32_t TimeGetTime();
void Sleep(uint32_t milliseconds);

// A message box without owner window, with an OK button; the text also
// goes to standard error.
void MessageBox(const char* text, const char* caption);
// Reports an unrecoverable rendering failure beyond standard error, where
// the platform has a place for it (a message box on Windows).
void ReportFatalError(const char* text, const char* caption);

// The system's own words for the failure of the last call that failed
// (errno on Linux, the thread's last error on Windows).
std::string LastErrorText();

// Installation. What could not be done goes to problem, one line each
// saying what and why.
// Registers the screen saver at path (shown as name where the host lists
// names) with the system's screen-saver host and selects it, where the
// user's settings for it exist (they are opened, never created).
void RegisterScreenSaver(const char* name, const char* path, std::string* problem);
// Writes the desktop shortcut named name (without ending) that starts
// target in workingFolder, its path into written; 0, or -1 when no shortcut
// object can be made.
int CreateDesktopShortcut(const char* name, const char* target, const char* workingFolder,
                          std::string* written, std::string* problem);
// Starts the screen-saver settings in place of the viewer, which ends with
// exit code 0; returns only when they cannot be started, saying why.
void StartScreenSaverSettings(std::string* problem);

}  // namespace plat
