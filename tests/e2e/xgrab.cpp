// Reads the root window of $DISPLAY and writes it to standard output as
// raw RGB bytes, fast enough to catch single frames in end-to-end tests.
// Every failure says on standard error what failed: a test that cannot
// read the screen must report why.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int ReportXError(Display* display, XErrorEvent* error) {
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "vorit-xgrab: X error %s (request %d)\n", text, error->request_code);
  std::exit(1);
}

int ReportLostConnection(Display*) {
  std::fprintf(stderr, "vorit-xgrab: lost the connection to the X server (%s)\n",
               std::strerror(errno));
  std::exit(1);
}

}  // namespace

int main() {
  XSetErrorHandler(ReportXError);
  XSetIOErrorHandler(ReportLostConnection);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "vorit-xgrab: cannot open display \"%s\" (%s)\n", XDisplayName(nullptr),
                 std::strerror(errno));
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) {
    std::fprintf(stderr, "vorit-xgrab: cannot read the root window's size\n");
    return 1;
  }
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "vorit-xgrab: the X server sent no image of %d x %d\n", attributes.width,
                 attributes.height);
    return 1;
  }
  std::vector<unsigned char> rgb(static_cast<size_t>(attributes.width) * attributes.height * 3);
  size_t i = 0;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      rgb[i++] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
      rgb[i++] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
      rgb[i++] = static_cast<unsigned char>(pixel & image->blue_mask);
    }
  }
  if (std::fwrite(rgb.data(), 1, rgb.size(), stdout) != rgb.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "vorit-xgrab: cannot write the image (%s)\n", std::strerror(errno));
    return 1;
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
