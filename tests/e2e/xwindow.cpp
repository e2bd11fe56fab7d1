// A plain X window for end-to-end tests, standing in for the screen-saver
// settings' preview pane or xscreensaver's own window: prints its id, then
// obeys lines on standard input ("unmap", "map"), and ends at end of input.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: vorit-xwindow X Y WIDTH HEIGHT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), std::atoi(argv[1]),
                                      std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                      0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    if (std::strncmp(line, "unmap", 5) == 0) XUnmapWindow(display, window);
    if (std::strncmp(line, "map", 3) == 0) XMapWindow(display, window);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return 0;
}
