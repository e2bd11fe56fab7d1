// Names of the result codes, shared by every rendering layer.
#include <cstdio>

#include "render/error_names.h"

namespace rnd {

void D3DXGetErrorString(HRESULT code, uint32_t size, char* text) {
  if (!text || size == 0) return;
  for (const ErrorName& entry : kErrorNames) {
    if (entry.code == code) {
      std::snprintf(text, size, "%s", entry.name);
      return;
    }
  }
  std::snprintf(text, size, "Unrecognized error: 0x%.8x", static_cast<uint32_t>(code));
}

}  // namespace rnd
