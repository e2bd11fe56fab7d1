/*
 * Answers the renderer's D3DX, Direct3D and DirectDraw calls without drawing anything. One shared
 * State steers the answers and records what was asked: a test calls Reset, sets the result fields
 * it needs, runs the code under test, then reads the log, the texture records and the quads.
 * Handles are small integers cast to pointers, so nothing may dereference them. Plain queries such
 * as GetViewport and TestCooperativeLevel leave no line in the log.
 */
#include "render_fake.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace fake {

namespace {
State state;
}

State& Get() { return state; }

// Assigns over the same object, so references from Get stay valid. Texture numbering starts again,
// so a handle kept from before may name a new texture or none.
void Reset() { state = State(); }

std::vector<plat::Message> TakeMessages() {
  std::vector<plat::Message> messages;
  plat::Message m;
  while (plat::PeekMessage(&m, true)) messages.push_back(m);
  return messages;
}

int Count(const std::string& prefix) {
  int n = 0;
  // A bare prefix can match more than one function: "SetTexture" also counts SetTextureStageState
  // lines, while "SetTexture " with the blank does not. An empty prefix counts every line.
  for (const std::string& c : state.calls) n += c.compare(0, prefix.size(), prefix) == 0;
  return n;
}

int TextureIndex(const rnd::Texture* texture) {
  // A null handle becomes -1 and fails the range check; handle 1 is index 0. With two records,
  // handle 3 gives 2, which is out of range, so -1.
  intptr_t id = reinterpret_cast<intptr_t>(texture) - 1;
  return (id >= 0 && id < static_cast<intptr_t>(state.textures.size())) ? static_cast<int>(id) : -1;
}

}  // namespace fake

namespace rnd {

namespace {

// Handles are small numbers: the context is 1, device 2, Direct3D 3, DirectDraw 4;
// textures are their index in the record list plus one.
template <typename T>
T* Handle(intptr_t n) {
  return reinterpret_cast<T*>(n);
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  // Longer lines are cut to 255 characters, which a long debug text can reach.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  fake::Get().calls.push_back(line);
}

Texture* NewTexture(uint32_t w, uint32_t h, uint32_t format, uint32_t levels, bool key) {
  fake::Get().textures.push_back({w, h, format, levels, key, 0, false});
  // Taken after the push, so the first texture gets 1 and null stays free to mean no texture.
  return Handle<Texture>(static_cast<intptr_t>(fake::Get().textures.size()));
}

}  // namespace

HRESULT D3DXInitialize() { Log("D3DXInitialize"); return 0; }
HRESULT D3DXUninitialize() { Log("D3DXUninitialize"); return 0; }
uint32_t D3DXGetDeviceCount() { return fake::Get().deviceCount; }

HRESULT D3DXGetDeviceDescription(uint32_t index, DeviceDesc* desc) {
  std::memset(desc, 0, sizeof *desc);
  const auto& names = fake::Get().deviceNames;
  // The default device takes the first name, though deviceIndex below reports the index as asked.
  // An index past the names leaves the description empty.
  uint32_t i = index == kDefault ? 0 : index;
  if (i < names.size()) std::snprintf(desc->driverDesc, sizeof desc->driverDesc, "%s", names[i].c_str());
  desc->deviceIndex = index;
  return 0;
}

HRESULT D3DXGetDeviceCaps(uint32_t, DeviceCaps* caps) {
  caps->maxTextureWidth = caps->maxTextureHeight = fake::Get().maxTextureSize;
  return 0;
}

HRESULT D3DXCreateContextEx(uint32_t deviceIndex, uint32_t flags, plat::Window, uint32_t colorBits,
                            uint32_t, uint32_t width, uint32_t height, Context** context) {
  fake::ContextRequest request{deviceIndex, flags, colorBits, width, height};
  // Recorded before the decision, so refused modes can be checked too.
  fake::Get().contextRequests.push_back(request);
  Log("D3DXCreateContextEx %u %u %u %ux%u", deviceIndex, flags, colorBits, width, height);
  // An unset createContext accepts; calling an empty std::function would throw.
  HRESULT result = fake::Get().createContext ? fake::Get().createContext(request) : 0;
  if (result < 0) {
    *context = nullptr;
    return result;
  }
  // Counted only on success, so the count returns to zero when every created context has been
  // released once.
  ++fake::Get().liveContexts;
  *context = Handle<Context>(1);
  return 0;
}

Device* GetD3DDevice(Context* c) { return c ? Handle<Device>(2) : nullptr; }
Direct3D* GetD3D(Context* c) { return c ? Handle<Direct3D>(3) : nullptr; }
DirectDraw* GetDD(Context* c) { return c ? Handle<DirectDraw>(4) : nullptr; }
HRESULT SetClearColor(Context*, uint32_t argb) { fake::Get().clearColor = argb; Log("SetClearColor %08x", argb); return 0; }
HRESULT Clear(Context*, uint32_t flags) { Log("Clear %u", flags); return 0; }
HRESULT UpdateFrame(Context*, uint32_t flags) { Log("UpdateFrame %u", flags); return fake::Get().updateFrameResult; }
HRESULT DrawDebugText(Context*, float x, float y, uint32_t argb, const char* text) {
  Log("DrawDebugText %.4f %.4f %08x %s", x, y, argb, text);
  return 0;
}
// Sets the size GetViewport reports from now on; creating a context does not change it.
HRESULT ResizeContext(Context*, uint32_t width, uint32_t height) {
  fake::Get().viewportWidth = width;
  fake::Get().viewportHeight = height;
  Log("ResizeContext %u %u", width, height);
  return 0;
}
void Release(Context*) { --fake::Get().liveContexts; Log("Release context"); }

HRESULT BeginScene(Device*) { Log("BeginScene"); return 0; }
HRESULT EndScene(Device*) { Log("EndScene"); return 0; }
HRESULT SetTransform(Device*, TransformType type, const float*) { Log("SetTransform %u", type); return 0; }
HRESULT GetViewport(Device*, Viewport* v) {
  *v = {0, 0, fake::Get().viewportWidth, fake::Get().viewportHeight, 0, 1};
  return 0;
}
HRESULT SetRenderState(Device*, RenderState s, uint32_t value) { Log("SetRenderState %u %u", s, value); return 0; }
HRESULT SetTextureStageState(Device*, uint32_t stage, TextureStageState s, uint32_t value) {
  Log("SetTextureStageState %u %u %u", stage, s, value);
  return 0;
}
HRESULT SetTexture(Device*, uint32_t stage, Texture* t) { Log("SetTexture %u %d", stage, fake::TextureIndex(t)); return 0; }
HRESULT DrawPrimitive(Device*, PrimitiveType type, uint32_t fvf, const void* vertices,
                      uint32_t count) {
  Log("DrawPrimitive %u %x %u", type, fvf, count);
  // Vertices of another format have another layout, so the cast is made only after this check.
  // They are copied because the caller's array need not outlive the call.
  if (fvf == kFvfTexturedVertex && count == 4) {
    const auto* quad = static_cast<const TexturedVertex*>(vertices);
    fake::Get().texturedQuads.insert(fake::Get().texturedQuads.end(), quad, quad + 4);
  }
  return 0;
}
void Release(Device*) { Log("Release device"); }
void Release(Direct3D*) { Log("Release d3d"); }

HRESULT CreateSurface(DirectDraw*, const SurfaceDesc& desc, Texture** texture) {
  Log("CreateSurface %ux%u %u bits %u levels", desc.width, desc.height, desc.pixelFormat.rgbBitCount,
      desc.mipMapCount);
  // Comes after the log line, so failed attempts are still counted; the caller's pointer is left
  // untouched.
  if (fake::Get().createTextureResult < 0) return fake::Get().createTextureResult;
  uint32_t format = desc.pixelFormat.rgbBitCount == 24 ? kFormatR8G8B8 : kFormatR5G6B5;
  // The level count means something only when its flag is set; otherwise one level is recorded.
  uint32_t levels = (desc.flags & kSdMipmapCount) ? desc.mipMapCount : 1;
  *texture = NewTexture(desc.width, desc.height, format, levels, (desc.flags & kSdCkSrcBlt) != 0);
  return 0;
}
HRESULT TestCooperativeLevel(DirectDraw*) { return fake::Get().cooperativeLevel; }
HRESULT GetAvailableVidMem(DirectDraw*, uint32_t, uint32_t* total, uint32_t* free) {
  *total = 64u << 20;
  *free = 32u << 20;
  return 0;
}
void Release(DirectDraw*) { Log("Release dd"); }

HRESULT D3DXCreateTexture(Device*, uint32_t flags, uint32_t* width, uint32_t* height, uint32_t* format,
                          uint32_t* levels, Texture** texture) {
  Log("D3DXCreateTexture %x %ux%u %u", flags, *width, *height, *format);
  if (fake::Get().createTextureResult < 0) return fake::Get().createTextureResult;
  uint32_t limit = fake::Get().maxTextureSize;
  // Each side is clamped alone and handed back to the caller: with a limit of 256, 1024x128
  // becomes 256x128. The log keeps the size asked for.
  if (*width > limit) *width = limit;
  if (*height > limit) *height = limit;
  if (levels) *levels = 1;
  *texture = NewTexture(*width, *height, *format, 1, false);
  return 0;
}
bool LoadsPacked565() { return false; }
HRESULT D3DXLoadTextureFromMemory(Device*, Texture* texture, uint32_t level, const void*, uint32_t format,
                                  uint32_t srcWidth, uint32_t srcHeight, uint32_t filter) {
  Log("D3DXLoadTextureFromMemory %d %u %u %ux%u %u", fake::TextureIndex(texture), level, format, srcWidth,
      srcHeight, filter);
  int i = fake::TextureIndex(texture);
  if (i >= 0) ++fake::Get().textures[static_cast<size_t>(i)].loads;
  return 0;
}
HRESULT IsLost(Texture*) { return 0; }
void Release(Texture* texture) {
  int i = fake::TextureIndex(texture);
  // The record is marked, not erased, since erasing would shift the index behind every later
  // handle.
  if (i >= 0) fake::Get().textures[static_cast<size_t>(i)].released = true;
  Log("Release texture %d", i);
}

}  // namespace rnd
