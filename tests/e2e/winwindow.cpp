// A plain Win32 window for the Windows viewer's end-to-end tests under Wine,
// standing in for the preview pane of the display settings, which belongs to
// another process: prints its handle as a decimal number, then pumps
// messages until it is ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: vorit-winwindow X Y WIDTH HEIGHT\n");
    return 2;
  }
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ::DefWindowProcA;
  windowClass.hInstance = ::GetModuleHandleA(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = "vorit-pane";
  if (!::RegisterClassA(&windowClass)) return 1;
  HWND window = ::CreateWindowExA(0, "vorit-pane", "pane", WS_POPUP | WS_VISIBLE, std::atoi(argv[1]),
                                  std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 1;
  std::printf("%lld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(window)));
  std::fflush(stdout);
  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  return 0;
}
