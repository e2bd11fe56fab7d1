// The viewer's panorama loader on one panorama item: header, slot table,
// view-area record and tile images, read as a ".360" file. The input is
// the item before scrambling, so that mutations meet its structure; its
// first byte chooses the device's texture limit (halving large tiles) and
// the texture format (dithering).
#include <cstdint>
#include <vector>

#include "content/scramble.h"
#include "fake_view.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  View360& view = fuzz::FakeView();
  const uint8_t choice = data[0];
  fake::Get().maxTextureSize = 8u << (choice & 7);  // 8 ... 1024
  view.textureFormat = choice & 8 ? 1 : 4;
  view.surfaceDithering = (choice & 16) != 0;
  // A view at rest waits 10 ms a frame to spare the processor; a turning
  // one does not, and the loader draws a frame after every tile.
  view.yawRate = 100;
  std::vector<uint8_t> item(data + 1, data + size);
  scramble::ScrambleBody(item.data(), item.size());
  const char* path = fuzz::AsFile(item.data(), item.size());
  view.LoadSurfaces_360(path, 0);
  double yaw = 123.4, pitch = -56.7;
  view.viewArea.Constrain(yaw, pitch);
  view.RenderFrame();
  view.ReleaseSurfaces();
  fuzz::ForgetCalls();
  return 0;
}
