// A plain X window for end-to-end tests, standing in for the screen-saver
// settings' preview pane or xscreensaver's own window: prints its id, then
// obeys lines on standard input ("unmap", "map", "pixel X Y", which prints
// the window's pixel value there in hex), and ends at end of input. A fifth
// argument 32 gives it a 32-bit TrueColor visual with alpha, as
// xscreensaver's window for OpenGL programs has.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

Window CreateWindow(Display* display, int x, int y, int width, int height, int depth) {
  Window root = DefaultRootWindow(display);
  XVisualInfo info;
  if (depth != 32 || !XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info))
    return XCreateSimpleWindow(display, root, x, y, width, height, 0, 0, 0);
  XSetWindowAttributes attributes = {};
  attributes.colormap = XCreateColormap(display, root, info.visual, AllocNone);
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  return XCreateWindow(display, root, x, y, width, height, 0, 32, InputOutput, info.visual,
                       CWColormap | CWBorderPixel | CWBackPixel, &attributes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: vorit-xwindow X Y WIDTH HEIGHT [DEPTH]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  Window window = CreateWindow(display, std::atoi(argv[1]), std::atoi(argv[2]),
                               std::atoi(argv[3]), std::atoi(argv[4]),
                               argc > 5 ? std::atoi(argv[5]) : 0);
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    int px = 0, py = 0;
    if (std::strncmp(line, "unmap", 5) == 0) XUnmapWindow(display, window);
    if (std::strncmp(line, "map", 3) == 0) XMapWindow(display, window);
    if (std::sscanf(line, "pixel %d %d", &px, &py) == 2) {
      XImage* image = XGetImage(display, window, px, py, 1, 1, AllPlanes, ZPixmap);
      std::printf("%08lx\n", image ? XGetPixel(image, 0, 0) : 0ul);
      std::fflush(stdout);
      if (image) XDestroyImage(image);
    }
    XSync(display, False);
  }
  XCloseDisplay(display);
  return 0;
}
