// Reads the root window of $DISPLAY and writes it to standard output as
// raw RGB bytes, fast enough to catch single frames in end-to-end tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <vector>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 1;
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
  std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
