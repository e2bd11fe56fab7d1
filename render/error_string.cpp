// Names of the result codes, shared by every rendering layer.
#include <cstdio>

#include "render/render.h"

namespace rnd {

void D3DXGetErrorString(HRESULT code, uint32_t size, char* text) {
  if (!text || size == 0) return;
  static const struct {
    HRESULT code;
    const char* name;
  } kNames[] = {
      {kOk, "S_OK"},
      {kFail, "E_FAIL"},
      {kOutOfMemory, "E_OUTOFMEMORY"},
      {kInvalidArg, "E_INVALIDARG"},
      {kSurfaceLost, "DDERR_SURFACELOST"},
      {kSurfaceBusy, "DDERR_SURFACEBUSY"},
      {kNoExclusiveMode, "DDERR_NOEXCLUSIVEMODE"},
      {kExclusiveModeAlreadySet, "DDERR_EXCLUSIVEMODEALREADYSET"},
      {kWrongMode, "DDERR_WRONGMODE"},
      {kUnsupported, "DDERR_UNSUPPORTED"},
      {kInvalidMode, "DDERR_INVALIDMODE"},
      {kNoDirect3DDevice, "D3DXERR_NODIRECT3DDEVICEAVAILABLE"},
  };
  for (const auto& entry : kNames) {
    if (entry.code == code) {
      std::snprintf(text, size, "%s", entry.name);
      return;
    }
  }
  std::snprintf(text, size, "Unrecognized error: 0x%.8x", static_cast<uint32_t>(code));
}

}  // namespace rnd
