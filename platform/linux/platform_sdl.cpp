// Linux platform layer: SDL2 for windows, input and message boxes, X11 for
// what SDL does not reach (other instances, foreign windows, the real
// keyboard state), POSIX for files and time.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/linux/platform_sdl.h"
#include "platform/linux/sdl_keys.h"

namespace plat {

const char* const kDegreeSign = "\xC2\xB0";

struct WindowObject {
  SDL_Window* sdl = nullptr;
  ::Window xid = 0;          // the X window, once known
  bool foreign = false;      // adopted, not created by us
  ::Window marker = 0;       // for an adopted window: ours, carrying the instance property
  bool destroyed = false;
  WindowProcedure procedure = nullptr;
  Rect windowed = {0, 0, 0, 0};  // where the window last was in windowed mode
};

namespace {

// Instances on one display find each other by this property of their windows.
constexpr const char* kInstanceProperty = "_VORIT_WINDOW_CLASS";
constexpr int kWheelNotch = 120;
constexpr uintptr_t kVkF4 = 0x73;

struct WindowClass {
  std::string name;
  WindowProcedure procedure = nullptr;
  int iconId = 0;
};

std::vector<WindowClass> windowClasses;
// Every window object lives as long as the process: a destroyed window's
// object is only marked, since handles to it may still be used. A deque keeps
// their addresses and frees them at exit.
std::deque<WindowObject> windows;
std::deque<Message> queue;
std::string commandLine;
Display* display = nullptr;  // our own X connection for queries SDL does not offer
int cursorCount = 0;
::Window screenSaverWindow = 0;
SDL_Cursor* cursors[2] = {};
bool videoReady = false;

// Termination (SIGTERM, as xscreensaver ends its programs, and SIGINT).
// The handler only counts; the message pump turns a new count into
// WM_CLOSE. A message box is different: SDL shows it in a forked child and
// waits for that child, so the handler ends the child and the viewer ends
// when the box returns.
volatile sig_atomic_t terminationRequests = 0;
volatile sig_atomic_t showingMessageBox = 0;
int terminationsHandled = 0;
pid_t viewerPid = 0;
char childrenPath[64];  // /proc/PID/task/PID/children of the viewer's main thread

void EndChildren() {
  int fd = open(childrenPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[256];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  pid_t pid = 0;
  for (ssize_t i = 0; i < n; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      pid = pid * 10 + (text[i] - '0');
    } else {
      if (pid > 0) kill(pid, SIGKILL);
      pid = 0;
    }
  }
}

void OnTerminationSignal(int) {
  if (getpid() != viewerPid) _exit(0);  // the forked child of a message box
  terminationRequests = terminationRequests + 1;
  if (showingMessageBox) EndChildren();
}

bool TerminationPending() { return terminationRequests != terminationsHandled; }

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Display* XDisplay() {
  if (!display) {
    display = XOpenDisplay(nullptr);
    // A foreign window that vanishes must not end the process through
    // Xlib's default handler.
    if (display) XSetErrorHandler(IgnoreXError);
  }
  return display;
}

uint64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

::Window XidOf(SDL_Window* sdl) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

WindowObject* FromSdl(uint32_t windowId) {
  SDL_Window* sdl = SDL_GetWindowFromID(windowId);
  for (WindowObject& w : windows)
    if (w.sdl == sdl && !w.destroyed) return &w;
  return nullptr;
}

// The window input goes to: the one the event names, else the first live one.
WindowObject* Target(uint32_t windowId) {
  if (WindowObject* w = FromSdl(windowId)) return w;
  for (WindowObject& w : windows)
    if (!w.destroyed && w.procedure) return &w;
  return nullptr;
}

void Post(WindowObject* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window) queue.push_back({window, message, wParam, lParam});
}

intptr_t PackPoint(int32_t x, int32_t y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(x & 0xFFFF));
}

void TranslateKey(const SDL_KeyboardEvent& event) {
  KeyMessage key;
  if (TranslateKeyEvent(event, &key)) Post(Target(event.windowID), key.message, key.wParam, key.lParam);
}

void TranslateButton(const SDL_MouseButtonEvent& event, bool down) {
  uint32_t message;
  switch (event.button) {
    case SDL_BUTTON_LEFT: message = down ? kWmLButtonDown : kWmLButtonUp; break;
    case SDL_BUTTON_RIGHT: message = down ? kWmRButtonDown : kWmRButtonUp; break;
    case SDL_BUTTON_MIDDLE: message = down ? kWmMButtonDown : kWmMButtonUp; break;
    default: return;
  }
  Post(Target(event.windowID), message, 0, PackPoint(event.x, event.y));
}

// Windows sends the sideways scroll as a message of its own, which the
// viewer's window procedure leaves alone.
void TranslateWheel(const SDL_MouseWheelEvent& event) {
  const int sign = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
  int32_t x = 0, y = 0;
  GetCursorPos(&x, &y);  // wheel messages carry the pointer in screen coordinates
  WindowObject* window = Target(event.windowID);
  auto post = [&](uint32_t message, int notches) {
    const int delta = sign * notches * kWheelNotch;
    Post(window, message, static_cast<uintptr_t>(static_cast<uint32_t>(delta & 0xFFFF) << 16),
         PackPoint(x, y));
  };
  if (event.y) post(kWmMouseWheel, event.y);
  if (event.x) post(kWmMouseHWheel, event.x);
}

// A window of ours is in windowed mode while it has its frame and is not in
// full screen (full screen without a window manager drops the frame).
bool InWindowedMode(const WindowObject* window) {
  if (!window || !window->sdl || window->foreign) return false;
  const uint32_t flags = SDL_GetWindowFlags(window->sdl);
  return !(flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS));
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
  WindowObject* window = FromSdl(event.windowID);
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Post(window, kWmClose, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      if (InWindowedMode(window)) GetWindowRect(window, &window->windowed);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (InWindowedMode(window)) GetWindowRect(window, &window->windowed);
      Post(window, kWmSize, 0, PackPoint(event.data1, event.data2));
      break;
    default:
      break;
  }
}

void Translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      Post(Target(0), kWmClose, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(event.key);
      break;
    case SDL_MOUSEMOTION:
      Post(Target(event.motion.windowID), kWmMouseMove, 0,
           PackPoint(event.motion.x, event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
      TranslateButton(event.button, true);
      break;
    case SDL_MOUSEBUTTONUP:
      TranslateButton(event.button, false);
      break;
    case SDL_MOUSEWHEEL:
      TranslateWheel(event.wheel);
      break;
    default:
      break;
  }
}

SDL_Surface* MakeIcon() {
  static uint32_t pixels[kIconSize * kIconSize];
  IconPixels(pixels);
  return SDL_CreateRGBSurfaceFrom(pixels, kIconSize, kIconSize, 32, kIconSize * 4, 0x00FF0000,
                                  0x0000FF00, 0x000000FF, 0xFF000000);
}

bool HasInstanceProperty(Display* d, ::Window w, const char* className) {
  Atom property = XInternAtom(d, kInstanceProperty, False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 64, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success)
    return false;
  bool match = data && std::strcmp(reinterpret_cast<char*>(data), className) == 0;
  if (data) XFree(data);
  return match;
}

// Windows of the class on this display; window managers reparent, so the
// search goes a few levels below the root.
void FindInstances(Display* d, ::Window parent, const char* className, int depth,
                   std::vector<::Window>* found) {
  ::Window root, parentOut, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, parent, &root, &parentOut, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    if (HasInstanceProperty(d, children[i], className))
      found->push_back(children[i]);
    else if (depth > 0)
      FindInstances(d, children[i], className, depth - 1, found);
  }
  if (children) XFree(children);
}

bool WindowExists(Display* d, ::Window w) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(d, w, &attributes) != 0;
}

// A window of another program that the viewer is to draw into: it must
// exist before SDL adopts it (SDL reads its attributes without checking
// and crashes on an id that names no window), and its destruction is
// watched, since its host may destroy it while the viewer draws. Selecting
// first and checking after leaves no gap in which a destruction goes
// unseen. X resource ids have 29 bits.
bool AdoptableWindow(Display* d, unsigned long xid) {
  if (xid == 0 || xid > 0x1FFFFFFFul) return false;
  XSelectInput(d, static_cast<::Window>(xid), StructureNotifyMask);
  return WindowExists(d, static_cast<::Window>(xid));
}

// An adopted window that its host destroyed: the viewer closes, as when
// the host ends it by a signal.
void CloseOnDestruction(::Window xid) {
  for (WindowObject& object : windows) {
    WindowObject* w = &object;
    if (!w->foreign || w->xid != xid || w->destroyed) continue;
    w->destroyed = true;
    if (WindowObject* target = w->procedure ? w : Target(0))
      Post(target, kWmClose, 0, 0);
    else
      PostQuitMessage(0);
  }
}

void SendDeleteWindow(Display* d, ::Window w) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &event);
  XFlush(d);
}

// The title as window managers and tools read it: WM_NAME of type STRING,
// which is Latin-1 (a character beyond it shows as '?'), and _NET_WM_NAME in
// UTF-8. SDL gives WM_NAME in the locale's encoding, which under a UTF-8 or
// C locale puts the degree sign's two UTF-8 bytes where one Latin-1 byte
// belongs ("360x180Â° Vorit").
void SetWindowTitle(::Window w, const char* title) {
  Display* d = XDisplay();
  if (!d || !w) return;
  std::string latin1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(title); *p;) {
    const uint32_t lead = *p++;
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t c = more ? lead & (0x3F >> more) : lead;
    int read = 0;
    for (; read < more && (*p & 0xC0) == 0x80; ++read) c = c << 6 | (*p++ & 0x3F);
    const bool whole = read == more && (more > 0 || lead < 0x80);
    // STRING is Latin-1 without the C1 controls.
    latin1 += whole && (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) ? char(c) : '?';
  }
  XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin1.data()),
                  static_cast<int>(latin1.size()));
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False),
                  8, PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                  static_cast<int>(std::strlen(title)));
  XFlush(d);
}

void SetInstanceProperty(::Window w, const char* className) {
  Display* d = XDisplay();
  if (!d || !w) return;
  Atom property = XInternAtom(d, kInstanceProperty, False);
  XChangeProperty(d, w, property, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(className),
                  static_cast<int>(std::strlen(className)));
  XFlush(d);
}

// A window we do not own cannot carry the property (it outlives us, and the
// close request would go to its owner): an unmapped window of our own
// connection stands in for it, and goes when the process ends.
::Window CreateInstanceMarker(const char* className) {
  Display* d = XDisplay();
  if (!d) return 0;
  XSetWindowAttributes attributes = {};
  ::Window marker = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, InputOnly,
                                  CopyFromParent, 0, &attributes);
  SetInstanceProperty(marker, className);
  return marker;
}

// Close requests that other instances sent to a marker, and adopted
// windows that went away.
void ReadMarkerRequests() {
  if (!display) return;
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify) CloseOnDestruction(event.xdestroywindow.window);
    if (event.type != ClientMessage) continue;
    for (WindowObject& w : windows)
      if (w.marker && w.marker == event.xclient.window) Post(&w, kWmClose, 0, 0);
  }
}

void PollEvents() {
  if (TerminationPending()) {
    terminationsHandled = terminationRequests;
    if (WindowObject* window = Target(0))
      Post(window, kWmClose, 0, 0);
    else
      PostQuitMessage(0);
  }
  ReadMarkerRequests();
  if (!videoReady) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) Translate(event);
}

// A viewer that cannot show its window says why and ends, rather than run
// on unseen.
[[noreturn]] void ExitWithoutDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name && name[0])
    std::fprintf(stderr, "Vorit: no display found: cannot open display \"%s\"\n", name);
  else
    std::fprintf(stderr, "Vorit: no display found: DISPLAY is not set\n");
  ExitProcess(1);
}

::Window XidOfObject(WindowObject* window) {
  if (!window) return 0;
  if (!window->xid && window->sdl) window->xid = XidOf(window->sdl);
  return window->xid;
}

// SDL opens an X input method for text entry, and Xlib's own compiles the
// locale's whole compose table for it: 10 to 20 ms of every start. The
// viewer reads keys and never text, so that one call gets an empty table;
// the user's own setting is back as soon as SDL is up.
int InitVideoWithoutComposeTable() {
  const char* own = std::getenv("XCOMPOSEFILE");
  const std::string saved = own ? own : "";
  setenv("XCOMPOSEFILE", "/dev/null", 1);
  const int result = SDL_Init(SDL_INIT_VIDEO);
  if (own) {
    setenv("XCOMPOSEFILE", saved.c_str(), 1);
  } else {
    unsetenv("XCOMPOSEFILE");
  }
  return result;
}

}  // namespace

void HandleTermination() {
  viewerPid = getpid();
  const int id = static_cast<int>(viewerPid);
  std::snprintf(childrenPath, sizeof childrenPath, "/proc/%d/task/%d/children", id, id);
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

// A globe with its equator and a meridian.
void IconPixels(uint32_t pixels[kIconSize * kIconSize]) {
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      float dx = (x + 0.5f - kIconSize / 2.0f) / (kIconSize / 2.0f);
      float dy = (y + 0.5f - kIconSize / 2.0f) / (kIconSize / 2.0f);
      float r2 = dx * dx + dy * dy;
      uint32_t colour = 0;
      if (r2 <= 1) {
        bool line = (dy > -0.07f && dy < 0.07f) || (dx * dx / 0.16f + dy * dy > 0.93f &&
                                                   dx * dx / 0.16f + dy * dy < 1.07f);
        uint32_t shade = static_cast<uint32_t>(200 - 90 * r2);
        colour = line ? 0xFFFFFFFFu : (0xFF000000u | ((shade / 3) << 16) | ((shade * 2 / 3) << 8) | shade);
      }
      pixels[y * kIconSize + x] = colour;
    }
  }
}

bool EnsureVideo() {
  if (videoReady) return true;
  // Without an X server SDL would pick a video driver without a screen.
  if (!XDisplay()) return false;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (InitVideoWithoutComposeTable() != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return false;
  }
  videoReady = true;
  return true;
}

SDL_Window* SdlWindowOf(Window window) {
  if (!window || window->destroyed) return nullptr;
  if (!window->sdl && window->foreign && EnsureVideo()) {
    if (!WindowExists(display, window->xid)) return nullptr;  // gone since it was adopted
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    window->sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(window->xid));
  }
  return window->sdl;
}

void SetProcessCommandLine(const char* text) { commandLine = text ? text : ""; }

bool SetScreenSaverWindow(unsigned long xid) {
  if (!XDisplay()) ExitWithoutDisplay();
  if (!AdoptableWindow(display, xid)) return false;
  screenSaverWindow = static_cast<::Window>(xid);
  return true;
}

const char* GetCommandLine() { return commandLine.c_str(); }

bool GetModulePath(char* path, size_t size) {
  ssize_t n = readlink("/proc/self/exe", path, size);
  if (n <= 0 || static_cast<size_t>(n) >= size) {
    if (size) path[0] = 0;
    return false;
  }
  path[n] = 0;
  return true;
}

bool ReplaceFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool MarkExecutable(const char* path) { return chmod(path, 0755) == 0; }

void ExitProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

void CloseInstances(const char* className, uint32_t perInstanceMs) {
  Display* d = XDisplay();
  if (!d) return;
  std::vector<::Window> tried;
  for (;;) {
    std::vector<::Window> found;
    FindInstances(d, DefaultRootWindow(d), className, 2, &found);
    ::Window target = 0;
    for (::Window w : found) {
      bool seen = false;
      for (::Window t : tried) seen = seen || t == w;
      if (!seen) {
        target = w;
        break;
      }
    }
    if (!target) return;
    tried.push_back(target);
    SendDeleteWindow(d, target);
    // The window goes when the instance has shut down and its connection
    // closes; a hung instance is left after the wait.
    uint64_t deadline = MonotonicNanoseconds() + uint64_t{perInstanceMs} * 1000000u;
    while (WindowExists(d, target) && MonotonicNanoseconds() < deadline) {
      if (TerminationPending()) ExitProcess(0);
      usleep(20000);
    }
  }
}

bool RegisterWindowClass(const char* className, WindowProcedure procedure, int iconId) {
  for (const WindowClass& c : windowClasses)
    if (c.name == className) return false;
  windowClasses.push_back({className, procedure, iconId});
  return true;
}

void UnregisterWindowClass(const char* className) {
  for (size_t i = 0; i < windowClasses.size(); ++i) {
    if (windowClasses[i].name == className) {
      windowClasses.erase(windowClasses.begin() + static_cast<long>(i));
      return;
    }
  }
}

Window CreatePopupWindow(const char* className, const char* title, const Rect& rect,
                         Window owner, bool topmost) {
  const WindowClass* windowClass = nullptr;
  for (const WindowClass& c : windowClasses)
    if (c.name == className) windowClass = &c;
  if (!XDisplay()) ExitWithoutDisplay();
  if (!windowClass || !EnsureVideo()) return nullptr;
  if (screenSaverWindow && !owner) {
    // xscreensaver owns the screen: its window is the viewer's.
    WindowObject* window = &windows.emplace_back();
    window->foreign = true;
    window->xid = screenSaverWindow;
    window->procedure = windowClass->procedure;
    window->marker = CreateInstanceMarker(className);
    return window;
  }

  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

  // Never always-on-top: the window manager stacks the viewer with the
  // other windows (Alt-Tab), and full screen is its own state (see the
  // OpenGL layer).
  (void)topmost;
  const uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  SDL_Window* sdl = SDL_CreateWindow(title, rect.left, rect.top, width > 0 ? width : 1,
                                     height > 0 ? height : 1, flags);
  if (!sdl) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return nullptr;
  }
  if (SDL_Surface* icon = MakeIcon()) {
    SDL_SetWindowIcon(sdl, icon);
    SDL_FreeSurface(icon);
  }
  WindowObject* window = &windows.emplace_back();
  window->sdl = sdl;
  window->procedure = windowClass->procedure;
  window->xid = XidOf(sdl);
  SetWindowTitle(window->xid, title);
  SetInstanceProperty(window->xid, className);
  (void)owner;  // an owned window stays hidden: the viewer draws into its owner
  return window;
}

Window WindowFromHandleValue(long value) {
  if (!XDisplay()) ExitWithoutDisplay();
  if (value < 0 || !AdoptableWindow(display, static_cast<unsigned long>(value))) return nullptr;
  WindowObject* window = &windows.emplace_back();
  window->foreign = true;
  window->xid = static_cast<::Window>(value);
  return window;
}

void ShowWindow(Window window) {
  if (window && window->sdl && !window->foreign && !window->destroyed) {
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
  }
}

void HideWindow(Window window) {
  if (window && window->sdl && !window->foreign) SDL_HideWindow(window->sdl);
}

void UpdateWindow(Window) {}

// The SDL window itself stays until the process ends: the rendering context
// may still be released after the window procedure has seen WM_DESTROY.
void DestroyWindow(Window window) {
  if (!window || window->foreign || window->destroyed) return;
  if (window->procedure) window->procedure(window, kWmDestroy, 0, 0);
  window->destroyed = true;
  if (window->sdl) SDL_HideWindow(window->sdl);
}

bool GetWindowRect(Window window, Rect* rect) {
  if (!window) return false;
  if (window->foreign) {
    Display* d = XDisplay();
    XWindowAttributes a;
    if (!d || !XGetWindowAttributes(d, window->xid, &a)) return false;
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(d, window->xid, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    *rect = {x, y, x + a.width, y + a.height};
    return true;
  }
  if (!window->sdl) return false;
  int x, y, w, h;
  SDL_GetWindowPosition(window->sdl, &x, &y);
  SDL_GetWindowSize(window->sdl, &w, &h);
  *rect = {x, y, x + w, y + h};
  return true;
}

bool GetClientRect(Window window, Rect* rect) {
  Rect r;
  if (!GetWindowRect(window, &r)) return false;
  *rect = {0, 0, r.right - r.left, r.bottom - r.top};
  return true;
}

bool ClientToScreen(Window window, int32_t* x, int32_t* y) {
  Rect r;
  if (!GetWindowRect(window, &r)) return false;
  *x += r.left;
  *y += r.top;
  return true;
}

void SetWindowPosTopmost(Window window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!window || !window->sdl || window->foreign) return;
  SDL_SetWindowPosition(window->sdl, x, y);
  SDL_SetWindowSize(window->sdl, width, height);
}

Rect PlaceWindowed(Window window) {
  Rect rect = {0, 0, 0, 0};
  if (!window || !window->sdl || window->foreign) {
    GetWindowRect(window, &rect);
    return rect;
  }
  rect = window->windowed;
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    const Rect desktop = GetDesktopRect();
    const int32_t width = desktop.right - desktop.left, height = desktop.bottom - desktop.top;
    const int32_t left = desktop.left + width / 6, top = desktop.top + height / 6;
    rect = {left, top, left + width * 2 / 3, top + height * 2 / 3};
  }
  SDL_SetWindowFullscreen(window->sdl, 0);
  SDL_SetWindowBordered(window->sdl, SDL_TRUE);
  SDL_SetWindowResizable(window->sdl, SDL_TRUE);
  SDL_SetWindowSize(window->sdl, rect.right - rect.left, rect.bottom - rect.top);
  SDL_SetWindowPosition(window->sdl, rect.left, rect.top);
  window->windowed = rect;
  return rect;
}

// The first 32-bit item of a window's property of the given type, if it has one.
static bool FirstPropertyItem(Display* d, ::Window w, Atom property, Atom type, unsigned long* item) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, w, property, 0, 1, False, type, &actual, &format,
                                        &count, &after, &data) == Success &&
                     data && count >= 1 && format == 32;
  if (found) *item = reinterpret_cast<unsigned long*>(data)[0];
  if (data) XFree(data);
  return found;
}

bool HasWindowManager() {
  Display* d = XDisplay();
  if (!d) return false;
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  unsigned long manager = 0;
  return check != None && FirstPropertyItem(d, DefaultRootWindow(d), check, XA_WINDOW, &manager) &&
         manager && WindowExists(d, static_cast<::Window>(manager));
}

bool IsWindowVisible(Window window) {
  if (!window || window->destroyed) return false;
  Display* d = XDisplay();
  ::Window xid = XidOfObject(window);
  XWindowAttributes a;
  if (!d || !xid || !XGetWindowAttributes(d, xid, &a)) return false;
  return a.map_state == IsViewable;
}

bool IsIconic(Window window) {
  Display* d = XDisplay();
  ::Window xid = XidOfObject(window);
  if (!d || !xid) return false;
  Atom wmState = XInternAtom(d, "WM_STATE", True);
  unsigned long state = 0;
  return wmState != None && FirstPropertyItem(d, xid, wmState, wmState, &state) &&
         static_cast<long>(state) == IconicState;
}

Rect GetDesktopRect() {
  if (screenSaverWindow) {
    WindowObject adopted;
    adopted.foreign = true;
    adopted.xid = screenSaverWindow;
    Rect rect;
    if (GetWindowRect(&adopted, &rect)) return rect;
  }
  SDL_DisplayMode mode;
  if (!EnsureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return {0, 0, 640, 480};
  return {0, 0, mode.w, mode.h};
}

bool PeekMessage(Message* message, bool remove) {
  PollEvents();
  if (queue.empty()) return false;
  *message = queue.front();
  if (remove) queue.pop_front();
  return true;
}

void TranslateAndDispatch(const Message& message) {
  WindowObject* window = message.window;
  if (window && window->procedure)
    window->procedure(window, message.message, message.wParam, message.lParam);
}

void WaitMessage() {
  if (!queue.empty()) return;
  if (videoReady)
    SDL_WaitEventTimeout(nullptr, 100);
  else
    usleep(10000);
}

void PostQuitMessage(int exitCode) {
  queue.push_back({nullptr, kWmQuit, static_cast<uintptr_t>(static_cast<intptr_t>(exitCode)), 0});
}

intptr_t SendMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!window || !window->procedure || window->destroyed) return 0;
  return window->procedure(window, message, wParam, lParam);
}

intptr_t DefWindowProc(Window window, uint32_t message, uintptr_t wParam, intptr_t) {
  if (message == kWmClose) DestroyWindow(window);
  if (message == kWmSysKeyDown && wParam == kVkF4) SendMessage(window, kWmClose, 0, 0);  // Alt+F4
  return 0;
}

int ShowCursor(bool show) {
  cursorCount += show ? 1 : -1;
  if (videoReady) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return cursorCount;
}

// The pointer as the X server has it at this moment: SDL's own reading is
// refreshed only by the events it has pumped, and a warp does not refresh it.
bool GetCursorPos(int32_t* x, int32_t* y) {
  Display* d = XDisplay();
  if (!d) return false;
  ::Window root, child;
  int rootX, rootY, windowX, windowY;
  unsigned int buttons;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &windowX, &windowY,
                     &buttons))
    return false;
  *x = rootX;
  *y = rootY;
  return true;
}

// On the same connection as GetCursorPos, so that a reading taken right
// after the move sees it. Not flushed here: a reading that follows goes to
// the server with the move, so that no other client's pointer motion can
// fall between the two; otherwise the message pump flushes it.
bool SetCursorPos(int32_t x, int32_t y) {
  Display* d = XDisplay();
  if (!d) return false;
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  return true;
}

void SetCursorShape(PointerShape shape) {
  if (!videoReady) return;
  int i = shape == kPointerWait ? 1 : 0;
  if (!cursors[i])
    cursors[i] = SDL_CreateSystemCursor(i ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
  if (cursors[i]) SDL_SetCursor(cursors[i]);
}

// The real keyboard at this moment, as the X server sees it.
int16_t GetAsyncKeyState(int virtualKey) {
  KeySym left, right;
  switch (virtualKey) {
    case 0x10: left = XK_Shift_L; right = XK_Shift_R; break;
    case 0x11: left = XK_Control_L; right = XK_Control_R; break;
    case 0x12: left = XK_Alt_L; right = XK_Alt_R; break;
    default: return 0;
  }
  Display* d = XDisplay();
  if (!d) return 0;
  char keys[32];
  XQueryKeymap(d, keys);
  for (KeySym sym : {left, right}) {
    KeyCode code = XKeysymToKeycode(d, sym);
    if (code && (keys[code / 8] & (1 << (code % 8)))) return static_cast<int16_t>(0x8000);
  }
  return 0;
}

uint32_t GetTickCount() { return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000u); }

bool QueryPerformanceFrequency(int64_t* frequency) {
  *frequency = 1000000000;
  return true;
}

bool QueryPerformanceCounter(int64_t* counter) {
  *counter = static_cast<int64_t>(MonotonicNanoseconds());
  return true;
}

uint32_t TimeGetTime() { return GetTickCount(); }

void Sleep(uint32_t milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

void MessageBox(const char* text, const char* caption) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  if (!EnsureVideo()) return;
  showingMessageBox = 1;
  if (!TerminationPending()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
  showingMessageBox = 0;
  if (TerminationPending()) ExitProcess(0);
}

void ReportFatalError(const char*, const char*) {}

// $XDG_DATA_HOME/vorit, with the XDG default ~/.local/share for an unset,
// empty or relative $XDG_DATA_HOME; every missing folder on the way is made.
bool GetSystemDirectory(char* path, size_t size) {
  if (size) path[0] = 0;
  std::string directory;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') {
    directory = data;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return false;
    directory = std::string(home) + "/.local/share";
  }
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  directory += "/vorit";
  if (directory.size() >= size) return false;
  for (size_t i = 1; i <= directory.size(); ++i) {
    if (i == directory.size() || directory[i] == '/')
      mkdir(directory.substr(0, i).c_str(), 0755);  // an existing folder is fine
  }
  std::memcpy(path, directory.c_str(), directory.size() + 1);
  return true;
}

void* AllocateBlock(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void FreeBlock(void* block, size_t bytes) {
  if (block) munmap(block, bytes);
}

void ReleasePages(void* start, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (uintptr_t(start) + page - 1) / page * page;
  const uintptr_t end = (uintptr_t(start) + bytes) / page * page;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace plat
