// What the benchmarks share: time, medians, the tools' folder, JPEG
// decoding as the viewer decodes, and a viewer in a real OpenGL window.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/view360.h"
#include "imaging/image.h"
#include "imaging/jpeg.h"
#include "tools/bench/bench.h"

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string ToolsDirectory() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  std::string path(self);
  return path.substr(0, path.rfind('/'));
}

bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int32_t edge) {
  JpegDecoder decoder = {};
  DecodedImage image;
  const bool decoded =
      JpegStart(&decoder) == 0 && JpegReadHeader(&decoder, jpeg.data(), jpeg.size()) == 0 &&
      AllocateImage(&image, edge) &&
      JpegDecode(&decoder, jpeg.data(), jpeg.size(), image.pixels, image.width, image.height,
                 image.rowPadding) == 0;
  JpegStop(&decoder);
  return decoded;
}

bool OpenViewer(View360* view) {
  view->fullScreen = false;
  view->windowRect = {0, 0, 1024, 768};
  if (!plat::RegisterWindowClass(WindowClassName(), WindowProc, 101)) return false;
  view->window = plat::CreatePopupWindow(WindowClassName(), WindowClassName(), view->windowRect,
                                         nullptr, true);
  if (!view->window) return false;
  plat::ShowWindow(view->window);
  return view->InitD3DX() >= 0;
}
