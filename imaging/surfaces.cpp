// Placeholder until tile loading lands.
#include "app/view360.h"

int View360::ReleaseSurfaces() {
  for (int32_t i = 0; i < surfaceCount; ++i) {
    if (surfaces[i]) {
      rnd::Release(surfaces[i]);
      surfaces[i] = nullptr;
    }
  }
  // These entries are cleared without a release; only those in surfaces are released here.
  for (int32_t i = 0; i < tileCount; ++i) tileTextures[i] = nullptr;
  return 0;
}
