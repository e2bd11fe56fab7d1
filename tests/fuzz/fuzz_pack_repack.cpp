// vorit-pack panorama --repack: a ".360" or viewer read as the source of a
// new panorama (items, tiles, view area), whose tiles are then rendered
// into the smallest cube. The thumbnail, which costs a second per run
// here and reads nothing new, is left out.
#include <cstdint>

#include "fuzz_input.h"
#include "tools/pack/commands.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiledPanorama tiled;
  ViewAreaRecord area;
  bool hasArea = false;
  if (!LoadRepackSource(fuzz::AsFile(data, size), &tiled, &area, &hasArea)) return 0;
  SphereSource source;
  source.tiled = &tiled;
  RenderTextures(source, CubeTextures(), 16);
  return 0;
}
