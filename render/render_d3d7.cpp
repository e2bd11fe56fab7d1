// The rendering operations on DirectDraw 7 and Direct3D 7.
//
// The device, Direct3D and DirectDraw objects are the COM interfaces
// themselves; the context and the utility operations (device list, context
// set-up, presentation, texture creation with format adjustment, loading with
// point scaling, debug text) are written here, since mingw has no utility
// library for Direct3D 7.
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdio>
#include <cstring>

#include "render/debug_font.h"
#include "render/render.h"

namespace rnd {

struct Context {
  IDirectDraw7* directDraw;
  IDirect3D7* direct3D;
  IDirect3DDevice7* device;
  IDirectDrawSurface7* primary;  // none when frames are copied with GDI
  IDirectDrawSurface7* back;   // the 3-D render target
  IDirectDrawClipper* clipper;  // windowed only
  HWND window;
  bool fullScreen;
  // The window belongs to another process (a screen-saver preview pane):
  // Direct3D cannot draw into it there, so frames are drawn offscreen and
  // copied in with GDI.
  bool copyWithGdi;
  uint32_t width, height;
  uint32_t clearColor;
  // The render target stays locked from the first debug text of a frame to
  // its presentation, so that a page of text costs one lock.
  bool textLocked;
  DDSURFACEDESC2 textTarget;
};

namespace {

// The utility library's hardware levels, kept in the device records.
enum : uint32_t { kLevelReference = 1, kLevelRaster = 3, kLevelTransformLight = 4 };

// The utility library's surface-format number of the 32-bit format that
// stands in for 24-bit textures (devices offer no 24-bit texture format).
constexpr uint32_t kFormatX8R8G8B8 = 3;

struct DeviceEntry {
  DeviceDesc desc;
  bool onPrimaryDriver;  // DirectDraw driver GUID null: the primary display
  GUID driver;
  GUID device;
  bool hardware;         // render targets in video memory
  DeviceCaps caps;
};

constexpr int kMaxDevices = 16;
DeviceEntry devices[kMaxDevices];
uint32_t deviceCount = 0;

IDirectDraw7* ddOf(DirectDraw* d) { return reinterpret_cast<IDirectDraw7*>(d); }
IDirect3DDevice7* devOf(Device* d) { return reinterpret_cast<IDirect3DDevice7*>(d); }
IDirectDrawSurface7* surfOf(Texture* t) { return reinterpret_cast<IDirectDrawSurface7*>(t); }

template <typename T>
void SafeRelease(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

struct Enumeration {
  const GUID* driver;  // null: the primary display driver
};

::HRESULT CALLBACK AddDevice(char* description, char* name, D3DDEVICEDESC7* d3dDesc,
                           void* context) {
  (void)description;
  if (deviceCount >= kMaxDevices) return D3DENUMRET_CANCEL;
  const Enumeration& enumeration = *static_cast<Enumeration*>(context);
  DeviceEntry& entry = devices[deviceCount];
  entry = DeviceEntry{};
  entry.onPrimaryDriver = enumeration.driver == nullptr;
  if (enumeration.driver) entry.driver = *enumeration.driver;
  entry.device = d3dDesc->deviceGUID;
  // By GUID: Wine's software device also claims hardware rasterisation.
  entry.hardware = IsEqualGUID(entry.device, IID_IDirect3DTnLHalDevice) ||
                   IsEqualGUID(entry.device, IID_IDirect3DHALDevice);
  if (IsEqualGUID(entry.device, IID_IDirect3DTnLHalDevice))
    entry.desc.hwLevel = kLevelTransformLight;
  else if (entry.hardware)
    entry.desc.hwLevel = kLevelRaster;
  else
    entry.desc.hwLevel = kLevelReference;
  entry.desc.deviceIndex = deviceCount;
  if (enumeration.driver) std::memcpy(entry.desc.ddGuid, enumeration.driver, 16);
  std::memcpy(entry.desc.d3dDeviceGuid, &entry.device, 16);
  std::snprintf(entry.desc.driverDesc, sizeof entry.desc.driverDesc, "%s", name);
  entry.desc.onPrimary = entry.onPrimaryDriver ? 1 : 0;
  entry.caps.maxTextureWidth = d3dDesc->dwMaxTextureWidth;
  entry.caps.maxTextureHeight = d3dDesc->dwMaxTextureHeight;
  ++deviceCount;
  return D3DENUMRET_OK;
}

// The primary display's DirectDraw object of the last enumeration, kept for
// the first context made on it: under Wine every new DirectDraw object
// starts a Direct3D implementation of its own, a few hundred milliseconds
// that a start or a rebuild would otherwise pay twice.
IDirectDraw7* enumeratedDirectDraw = nullptr;

// Lists the devices of one DirectDraw driver (null: the primary display's).
void AddDevicesOf(GUID* driver) {
  IDirectDraw7* directDraw = nullptr;
  if (FAILED(DirectDrawCreateEx(driver, reinterpret_cast<void**>(&directDraw), IID_IDirectDraw7,
                                nullptr)))
    return;
  IDirect3D7* direct3D = nullptr;
  if (SUCCEEDED(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)))) {
    Enumeration enumeration{driver};
    direct3D->EnumDevices(AddDevice, &enumeration);
    direct3D->Release();
  }
  if (!driver && !enumeratedDirectDraw)
    enumeratedDirectDraw = directDraw;
  else
    directDraw->Release();
}

BOOL WINAPI AddSecondaryDriver(GUID* driver, char* description, char* name, void* context,
                               HMONITOR monitor) {
  (void)description, (void)name, (void)context;
  // The primary display is listed already (as the null driver); some
  // systems list its monitor's own driver as well.
  if (!driver || monitor == ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)) return TRUE;
  AddDevicesOf(driver);
  return deviceCount < kMaxDevices;
}

// The library's best device: the highest hardware level, the first of equals.
const DeviceEntry* DefaultDevice() {
  const DeviceEntry* best = nullptr;
  for (uint32_t i = 0; i < deviceCount; ++i)
    if (!best || devices[i].desc.hwLevel > best->desc.hwLevel) best = &devices[i];
  return best;
}

const DeviceEntry* FindDevice(uint32_t index) {
  if (index == kDefault) return DefaultDevice();
  return index < deviceCount ? &devices[index] : nullptr;
}

// The offscreen surface the device draws into in a window.
HRESULT CreateRenderTarget(Context* c, bool hardware) {
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = c->width;
  desc.dwHeight = c->height;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE |
                        (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
  return c->directDraw->CreateSurface(&desc, &c->back, nullptr);
}

HRESULT CreateWindowedSurfaces(Context* c, bool hardware) {
  HRESULT hr = c->directDraw->SetCooperativeLevel(c->window, DDSCL_NORMAL);
  if (FAILED(hr)) return hr;
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  hr = c->directDraw->CreateSurface(&desc, &c->primary, nullptr);
  if (FAILED(hr)) return hr;
  hr = c->directDraw->CreateClipper(0, &c->clipper, nullptr);
  if (FAILED(hr)) return hr;
  hr = c->clipper->SetHWnd(0, c->window);
  if (FAILED(hr)) return hr;
  hr = c->primary->SetClipper(c->clipper);
  if (FAILED(hr)) return hr;
  return CreateRenderTarget(c, hardware);
}

bool OwnedByAnotherProcess(HWND window) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  return process != 0 && process != ::GetCurrentProcessId();
}

// No window of ours to present in: the device draws into an offscreen
// surface alone (DirectDraw makes a hidden window of its own for it).
HRESULT CreateOffscreenSurfaces(Context* c, bool hardware) {
  HRESULT hr = c->directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  if (FAILED(hr)) return hr;
  return CreateRenderTarget(c, hardware);
}

HRESULT CreateFullScreenSurfaces(Context* c, uint32_t colorBits, uint32_t backBuffers) {
  HRESULT hr = c->directDraw->SetCooperativeLevel(c->window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  if (FAILED(hr)) return hr;
  if (colorBits == kDefault) {
    DDSURFACEDESC2 mode = {};
    mode.dwSize = sizeof mode;
    hr = c->directDraw->GetDisplayMode(&mode);
    if (FAILED(hr)) return hr;
    colorBits = mode.ddpfPixelFormat.dwRGBBitCount;
  }
  hr = c->directDraw->SetDisplayMode(c->width, c->height, colorBits, 0, 0);
  if (FAILED(hr)) return hr;
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = backBuffers == kDefault || backBuffers == 0 ? 1 : backBuffers;
  desc.ddsCaps.dwCaps =
      DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  hr = c->directDraw->CreateSurface(&desc, &c->primary, nullptr);
  if (FAILED(hr)) return hr;
  DDSCAPS2 backCaps = {};
  backCaps.dwCaps = DDSCAPS_BACKBUFFER;
  return c->primary->GetAttachedSurface(&backCaps, &c->back);
}

void EndTextLock(Context* c) {
  if (!c->textLocked) return;
  c->back->Unlock(nullptr);
  c->textLocked = false;
}

void ReleaseContextObjects(Context* c) {
  EndTextLock(c);
  SafeRelease(c->device);
  SafeRelease(c->back);
  if (c->primary) c->primary->SetClipper(nullptr);
  SafeRelease(c->clipper);
  SafeRelease(c->primary);
  if (c->directDraw && c->fullScreen) {
    c->directDraw->RestoreDisplayMode();
    c->directDraw->SetCooperativeLevel(c->window, DDSCL_NORMAL);
  }
  SafeRelease(c->direct3D);
  SafeRelease(c->directDraw);
}

// The DirectDraw object behind a device, referenced.
IDirectDraw7* DirectDrawOf(IDirect3DDevice7* device) {
  IDirect3D7* direct3D = nullptr;
  if (FAILED(device->GetDirect3D(&direct3D))) return nullptr;
  IDirectDraw7* directDraw = nullptr;
  direct3D->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void**>(&directDraw));
  direct3D->Release();
  return directDraw;
}

DDPIXELFORMAT RgbFormat(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue) {
  DDPIXELFORMAT format = {};
  format.dwSize = sizeof format;
  format.dwFlags = DDPF_RGB;
  format.dwRGBBitCount = bits;
  format.dwRBitMask = red;
  format.dwGBitMask = green;
  format.dwBBitMask = blue;
  return format;
}

DDPIXELFORMAT TextureFormat(bool wide) {
  return wide ? RgbFormat(32, 0xFF0000, 0x00FF00, 0x0000FF) : RgbFormat(16, 0xF800, 0x07E0, 0x001F);
}

// Texture surfaces are managed (restored by the runtime) and 24-bit formats
// become 32-bit X8R8G8B8: devices offer no 24-bit texture format and refuse
// such surfaces.
void AdjustTextureDesc(DDSURFACEDESC2* desc) {
  if (!(desc->ddsCaps.dwCaps & DDSCAPS_TEXTURE)) return;
  desc->ddsCaps.dwCaps2 |= DDSCAPS2_TEXTUREMANAGE;
  if ((desc->dwFlags & DDSD_PIXELFORMAT) && desc->ddpfPixelFormat.dwRGBBitCount == 24) {
    const DDPIXELFORMAT& f = desc->ddpfPixelFormat;
    desc->ddpfPixelFormat = RgbFormat(32, f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
  }
}

// Where a channel's mask puts its bits: shift of the lowest bit and width.
struct Channel {
  uint32_t shift, bits;
};

Channel ChannelOf(uint32_t mask) {
  Channel c = {0, 0};
  if (!mask) return c;
  while (!(mask & 1)) mask >>= 1, ++c.shift;
  while (mask & 1) mask >>= 1, ++c.bits;
  return c;
}

uint32_t Pack(uint32_t value8, Channel c) {
  if (c.bits == 0) return 0;
  uint32_t v = c.bits >= 8 ? value8 << (c.bits - 8) : value8 >> (8 - c.bits);
  return v << c.shift;
}

// The surface of one level of a texture, referenced.
IDirectDrawSurface7* LevelSurface(IDirectDrawSurface7* texture, uint32_t level) {
  texture->AddRef();
  IDirectDrawSurface7* surface = texture;
  for (uint32_t i = 0; i < level && surface; ++i) {
    DDSCAPS2 caps = {};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7* next = nullptr;
    if (FAILED(surface->GetAttachedSurface(&caps, &next))) next = nullptr;
    surface->Release();
    surface = next;
  }
  return surface;
}

// The common case of a tile: pixels of the level's own size into 5-6-5 or
// X8R8G8B8, a row at a time without scaling or per-pixel mask arithmetic
// (the general loop below costs several times as much on 2048-texel tiles).
bool WriteLevelUnscaled(const DDSURFACEDESC2& desc, const uint8_t* pixels, uint32_t srcWidth,
                        uint32_t srcHeight) {
  const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
  if (srcWidth != desc.dwWidth || srcHeight != desc.dwHeight || (f.dwFlags & DDPF_ALPHAPIXELS))
    return false;
  const bool r5g6b5 = f.dwRGBBitCount == 16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 &&
                      f.dwBBitMask == 0x001F;
  const bool x8r8g8b8 = f.dwRGBBitCount == 32 && f.dwRBitMask == 0xFF0000 &&
                        f.dwGBitMask == 0x00FF00 && f.dwBBitMask == 0x0000FF;
  if (!r5g6b5 && !x8r8g8b8) return false;
  const size_t srcPitch = (size_t{srcWidth} * 3 + 3) & ~size_t{3};
  for (uint32_t y = 0; y < desc.dwHeight; ++y) {
    const uint8_t* p = pixels + size_t{y} * srcPitch;
    uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + size_t{y} * desc.lPitch;
    if (r5g6b5) {
      uint16_t* dst = reinterpret_cast<uint16_t*>(row);
      for (uint32_t x = 0; x < desc.dwWidth; ++x, p += 3)
        dst[x] = static_cast<uint16_t>(((p[2] & 0xF8) << 8) | ((p[1] & 0xFC) << 3) | (p[0] >> 3));
    } else {
      uint32_t* dst = reinterpret_cast<uint32_t*>(row);
      for (uint32_t x = 0; x < desc.dwWidth; ++x, p += 3)
        dst[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
  }
  return true;
}

void WriteLevel(const DDSURFACEDESC2& desc, const uint8_t* pixels, uint32_t srcWidth,
                uint32_t srcHeight) {
  if (WriteLevelUnscaled(desc, pixels, srcWidth, srcHeight)) return;
  const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
  const Channel red = ChannelOf(f.dwRBitMask), green = ChannelOf(f.dwGBitMask),
                blue = ChannelOf(f.dwBBitMask);
  const uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
  const uint32_t bytes = f.dwRGBBitCount / 8;
  const size_t srcPitch = (size_t{srcWidth} * 3 + 3) & ~size_t{3};
  for (uint32_t y = 0; y < desc.dwHeight; ++y) {
    const uint8_t* srcRow = pixels + size_t{y} * srcHeight / desc.dwHeight * srcPitch;
    uint8_t* dst = static_cast<uint8_t*>(desc.lpSurface) + size_t{y} * desc.lPitch;
    for (uint32_t x = 0; x < desc.dwWidth; ++x, dst += bytes) {
      const uint8_t* p = srcRow + size_t{x} * srcWidth / desc.dwWidth * 3;
      uint32_t value = Pack(p[2], red) | Pack(p[1], green) | Pack(p[0], blue) | alpha;
      std::memcpy(dst, &value, bytes);  // little-endian: the low bytes
    }
  }
}

}  // namespace

// Library.

HRESULT D3DXInitialize() {
  if (deviceCount != 0) return kOk;
  AddDevicesOf(nullptr);
  // Walking the drivers costs as much again under Wine: only where there
  // are other monitors to find.
  if (::GetSystemMetrics(SM_CMONITORS) > 1)
    DirectDrawEnumerateExA(AddSecondaryDriver, nullptr, DDENUM_ATTACHEDSECONDARYDEVICES);
  return kOk;
}

HRESULT D3DXUninitialize() {
  SafeRelease(enumeratedDirectDraw);
  deviceCount = 0;
  return kOk;
}

uint32_t D3DXGetDeviceCount() { return deviceCount; }

HRESULT D3DXGetDeviceDescription(uint32_t index, DeviceDesc* desc) {
  const DeviceEntry* entry = FindDevice(index);
  if (!entry) return kNoDirect3DDevice;
  *desc = entry->desc;
  return kOk;
}

HRESULT D3DXGetDeviceCaps(uint32_t index, DeviceCaps* caps) {
  const DeviceEntry* entry = FindDevice(index);
  if (!entry) return kNoDirect3DDevice;
  *caps = entry->caps;
  return kOk;
}

HRESULT D3DXCreateContextEx(uint32_t deviceIndex, uint32_t flags, plat::Window window,
                            uint32_t colorBits, uint32_t backBuffers, uint32_t width,
                            uint32_t height, Context** context) {
  *context = nullptr;
  const DeviceEntry* entry = FindDevice(deviceIndex);
  if (!entry) return kNoDirect3DDevice;
  Context* c = new Context{};
  c->window = reinterpret_cast<HWND>(window);
  c->fullScreen = (flags & kContextFullScreen) != 0;
  c->width = width;
  c->height = height;
  HRESULT hr = kOk;
  if (entry->onPrimaryDriver && enumeratedDirectDraw) {
    c->directDraw = enumeratedDirectDraw;
    enumeratedDirectDraw = nullptr;
  } else {
    hr = DirectDrawCreateEx(entry->onPrimaryDriver ? nullptr : const_cast<GUID*>(&entry->driver),
                            reinterpret_cast<void**>(&c->directDraw), IID_IDirectDraw7, nullptr);
  }
  if (SUCCEEDED(hr))
    hr = c->directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&c->direct3D));
  c->copyWithGdi = !c->fullScreen && OwnedByAnotherProcess(c->window);
  if (SUCCEEDED(hr))
    hr = c->fullScreen    ? CreateFullScreenSurfaces(c, colorBits, backBuffers)
         : c->copyWithGdi ? CreateOffscreenSurfaces(c, entry->hardware)
                          : CreateWindowedSurfaces(c, entry->hardware);
  if (SUCCEEDED(hr)) hr = c->direct3D->CreateDevice(entry->device, c->back, &c->device);
  if (SUCCEEDED(hr)) {
    D3DVIEWPORT7 viewport = {0, 0, width, height, 0.0f, 1.0f};
    hr = c->device->SetViewport(&viewport);
  }
  if (FAILED(hr)) {
    ReleaseContextObjects(c);
    delete c;
    return hr;
  }
  *context = c;
  return kOk;
}

// Context.

Device* GetD3DDevice(Context* context) {
  if (!context || !context->device) return nullptr;
  context->device->AddRef();
  return reinterpret_cast<Device*>(context->device);
}

Direct3D* GetD3D(Context* context) {
  if (!context || !context->direct3D) return nullptr;
  context->direct3D->AddRef();
  return reinterpret_cast<Direct3D*>(context->direct3D);
}

DirectDraw* GetDD(Context* context) {
  if (!context || !context->directDraw) return nullptr;
  context->directDraw->AddRef();
  return reinterpret_cast<DirectDraw*>(context->directDraw);
}

HRESULT SetClearColor(Context* context, uint32_t argb) {
  context->clearColor = argb;
  return kOk;
}

// Only the render target exists: there is no depth or stencil buffer.
HRESULT Clear(Context* context, uint32_t flags) {
  EndTextLock(context);
  if (!(flags & kClearTarget)) return kOk;
  return context->device->Clear(0, nullptr, D3DCLEAR_TARGET, context->clearColor, 1.0f, 0);
}

namespace {

// Waits until the device has finished the presentation just asked for: a
// lock of the render target can only be granted once the flip or blit that
// reads it is done. Drivers that honour DDFLIP_WAIT wait anyway; Wine returns
// from Flip and Blt at once, and without this wait the frame loop runs ahead
// of the screen and frames queue without bound (input shows up seconds late).
HRESULT WaitForPresentation(Context* context) {
  RECT pixel = {0, 0, 1, 1};
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  HRESULT hr = context->back->Lock(&pixel, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
  if (FAILED(hr)) return hr;
  return context->back->Unlock(&pixel);
}

// The frame into the other process's window: the back buffer's device
// context is copied, scaled when the window's size has changed since.
HRESULT CopyWithGdi(Context* context) {
  RECT target;
  if (!::GetClientRect(context->window, &target) || ::IsIconic(context->window)) return kOk;
  HDC source = nullptr;
  HRESULT hr = context->back->GetDC(&source);
  if (FAILED(hr)) return hr;
  HDC window = ::GetDC(context->window);
  if (window) {
    ::SetStretchBltMode(window, COLORONCOLOR);
    ::StretchBlt(window, 0, 0, target.right, target.bottom, source, 0, 0,
                 static_cast<int>(context->width), static_cast<int>(context->height), SRCCOPY);
    ::ReleaseDC(context->window, window);
  }
  return context->back->ReleaseDC(source);
}

}  // namespace

HRESULT UpdateFrame(Context* context, uint32_t flags) {
  EndTextLock(context);
  if (context->copyWithGdi) return CopyWithGdi(context);
  const bool vsync = !(flags & kUpdateNoVsync);
  HRESULT hr = kOk;
  if (context->fullScreen) {
    hr = context->primary->Flip(nullptr, DDFLIP_WAIT | (vsync ? 0 : DDFLIP_NOVSYNC));
  } else {
    if (::IsIconic(context->window)) return kOk;
    RECT target;
    ::GetClientRect(context->window, &target);
    POINT origin = {0, 0};
    ::ClientToScreen(context->window, &origin);
    ::OffsetRect(&target, origin.x, origin.y);
    if (vsync) context->directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    hr = context->primary->Blt(&target, context->back, nullptr, DDBLT_WAIT, nullptr);
  }
  return FAILED(hr) ? hr : WaitForPresentation(context);
}

namespace {

// Blends one glyph of the baked font into the locked render target: its
// coverage mixes the text colour into each pixel, clipped to the target.
struct TextPaint {
  const DDSURFACEDESC2* target;
  uint8_t red, green, blue;
};

uint32_t Mix(uint32_t pixel, Channel c, uint8_t colour, uint32_t coverage) {
  if (c.bits == 0) return 0;
  const uint32_t top = (1u << c.bits) - 1;
  const uint32_t old = (pixel >> c.shift) & top;
  const uint32_t wanted = (uint32_t{colour} * top + 127) / 255;
  const uint32_t mixed = (old * (255 - coverage) + wanted * coverage + 127) / 255;
  return mixed << c.shift;
}

void PaintGlyph(const FontFace& face, const FontGlyph& glyph, int x, int y, void* paintArg) {
  const TextPaint& paint = *static_cast<TextPaint*>(paintArg);
  const DDSURFACEDESC2& d = *paint.target;
  const DDPIXELFORMAT& f = d.ddpfPixelFormat;
  const Channel red = ChannelOf(f.dwRBitMask), green = ChannelOf(f.dwGBitMask),
                blue = ChannelOf(f.dwBBitMask);
  const uint32_t bytes = f.dwRGBBitCount / 8;
  const uint32_t keep = ~(f.dwRBitMask | f.dwGBitMask | f.dwBBitMask);
  for (int row = 0; row < glyph.height; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= static_cast<int>(d.dwHeight)) continue;
    const uint8_t* coverage = face.atlas + (glyph.y + row) * face.atlasWidth + glyph.x;
    uint8_t* line = static_cast<uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(ty) * d.lPitch;
    for (int column = 0; column < glyph.width; ++column) {
      const int tx = x + column;
      const uint32_t a = coverage[column];
      if (a == 0 || tx < 0 || tx >= static_cast<int>(d.dwWidth)) continue;
      uint8_t* at = line + static_cast<size_t>(tx) * bytes;
      uint32_t pixel = 0;
      std::memcpy(&pixel, at, bytes);
      pixel = (pixel & keep) | Mix(pixel, red, paint.red, a) | Mix(pixel, green, paint.green, a) |
              Mix(pixel, blue, paint.blue, a);
      std::memcpy(at, &pixel, bytes);
    }
  }
}

}  // namespace

// The same baked font and layout as the OpenGL build, drawn by the CPU into
// the render target (the debug page is drawn after the scene has ended).
HRESULT DrawDebugText(Context* context, float x, float y, uint32_t argb, const char* text) {
  if (!context || !text) return kInvalidArg;
  if (!context->textLocked) {
    context->textTarget = {};
    context->textTarget.dwSize = sizeof context->textTarget;
    HRESULT hr = context->back->Lock(nullptr, &context->textTarget, DDLOCK_WAIT, nullptr);
    if (FAILED(hr)) return hr;
    const uint32_t bits = context->textTarget.ddpfPixelFormat.dwRGBBitCount;
    if (!(context->textTarget.ddpfPixelFormat.dwFlags & DDPF_RGB) ||
        (bits != 16 && bits != 24 && bits != 32)) {
      context->back->Unlock(nullptr);
      return kUnsupported;
    }
    context->textLocked = true;
  }
  TextPaint paint = {&context->textTarget, static_cast<uint8_t>(argb >> 16),
                     static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb)};
  const FontFace& face = DebugFontFor(context->height);
  LayOutText(face, static_cast<int>(x * static_cast<float>(context->width) + 0.5f),
             static_cast<int>(y * static_cast<float>(context->height) + 0.5f), text, PaintGlyph,
             &paint);
  return kOk;
}

// The viewer's window on Windows is never resized under a windowed context
// (it is the topmost popup over the desktop): its back buffer stays.
HRESULT ResizeContext(Context* context, uint32_t width, uint32_t height) {
  if (!context || width == 0 || height == 0) return kInvalidArg;
  return width == context->width && height == context->height ? kOk : kUnsupported;
}

void Release(Context* context) {
  if (!context) return;
  ReleaseContextObjects(context);
  delete context;
}

// Device.

HRESULT BeginScene(Device* device) { return devOf(device)->BeginScene(); }
HRESULT EndScene(Device* device) { return devOf(device)->EndScene(); }

// Our matrices are row-major in row-vector convention, as Direct3D's are.
HRESULT SetTransform(Device* device, TransformType type, const float matrix[16]) {
  D3DMATRIX m;
  static_assert(sizeof m == 16 * sizeof(float), "4 x 4 floats");
  std::memcpy(&m, matrix, sizeof m);
  return devOf(device)->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), &m);
}

HRESULT GetViewport(Device* device, Viewport* viewport) {
  D3DVIEWPORT7 v;
  HRESULT hr = devOf(device)->GetViewport(&v);
  if (FAILED(hr)) return hr;
  *viewport = Viewport{v.dwX, v.dwY, v.dwWidth, v.dwHeight, v.dvMinZ, v.dvMaxZ};
  return kOk;
}

HRESULT SetRenderState(Device* device, RenderState state, uint32_t value) {
  return devOf(device)->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

HRESULT SetTextureStageState(Device* device, uint32_t stage, TextureStageState state,
                             uint32_t value) {
  return devOf(device)->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state),
                                             value);
}

HRESULT SetTexture(Device* device, uint32_t stage, Texture* texture) {
  return devOf(device)->SetTexture(stage, surfOf(texture));
}

HRESULT DrawPrimitive(Device* device, PrimitiveType type, uint32_t fvf, const void* vertices,
                      uint32_t vertexCount) {
  return devOf(device)->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(type), fvf,
                                      const_cast<void*>(vertices), vertexCount, 0);
}

void Release(Device* device) {
  if (device) devOf(device)->Release();
}

void Release(Direct3D* direct3D) {
  if (direct3D) reinterpret_cast<IDirect3D7*>(direct3D)->Release();
}

// DirectDraw.

HRESULT CreateSurface(DirectDraw* directDraw, const SurfaceDesc& ours, Texture** texture) {
  *texture = nullptr;
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = ours.flags;
  desc.dwHeight = ours.height;
  desc.dwWidth = ours.width;
  desc.dwMipMapCount = ours.mipMapCount;
  desc.ddckCKSrcBlt.dwColorSpaceLowValue = ours.colorKeyLow;
  desc.ddckCKSrcBlt.dwColorSpaceHighValue = ours.colorKeyHigh;
  desc.ddpfPixelFormat = RgbFormat(ours.pixelFormat.rgbBitCount, ours.pixelFormat.redMask,
                                   ours.pixelFormat.greenMask, ours.pixelFormat.blueMask);
  desc.ddpfPixelFormat.dwFlags = ours.pixelFormat.flags;
  desc.ddpfPixelFormat.dwRGBAlphaBitMask = ours.pixelFormat.alphaMask;
  desc.ddsCaps.dwCaps = ours.caps;
  AdjustTextureDesc(&desc);
  IDirectDrawSurface7* surface = nullptr;
  HRESULT hr = ddOf(directDraw)->CreateSurface(&desc, &surface, nullptr);
  if (FAILED(hr)) return hr;
  *texture = reinterpret_cast<Texture*>(surface);
  return kOk;
}

HRESULT TestCooperativeLevel(DirectDraw* directDraw) {
  return ddOf(directDraw)->TestCooperativeLevel();
}

HRESULT GetAvailableVidMem(DirectDraw* directDraw, uint32_t caps, uint32_t* total,
                           uint32_t* free) {
  DDSCAPS2 ddCaps = {};
  ddCaps.dwCaps = caps;
  DWORD totalBytes = 0, freeBytes = 0;
  HRESULT hr = ddOf(directDraw)->GetAvailableVidMem(&ddCaps, &totalBytes, &freeBytes);
  if (FAILED(hr)) return hr;
  // A total below the free amount has wrapped past 4 GB in the 32-bit field.
  *total = totalBytes < freeBytes ? 0xFFFFFFFFu : totalBytes;
  *free = freeBytes;
  return kOk;
}

void Release(DirectDraw* directDraw) {
  if (directDraw) ddOf(directDraw)->Release();
}

// Textures.

// One level always: the viewer asks for no mip-maps here (it builds
// mip-mapped surfaces with CreateSurface). The size is clamped to the
// device's maximum and made a power of two, and square, where the device
// requires it; format 1 becomes the 32-bit X8R8G8B8, anything else 5-6-5.
HRESULT D3DXCreateTexture(Device* device, uint32_t flags, uint32_t* width, uint32_t* height,
                          uint32_t* format, uint32_t* levels, Texture** texture) {
  (void)flags;
  *texture = nullptr;
  D3DDEVICEDESC7 caps = {};
  HRESULT hr = devOf(device)->GetCaps(&caps);
  if (FAILED(hr)) return hr;
  uint32_t w = *width ? *width : 1, h = *height ? *height : 1;
  const DWORD textureCaps = caps.dpcTriCaps.dwTextureCaps;
  if (textureCaps & D3DPTEXTURECAPS_POW2) {
    uint32_t p = 1;
    while (p < w && p < 0x80000000u) p <<= 1;
    w = p;
    for (p = 1; p < h && p < 0x80000000u; p <<= 1) {}
    h = p;
  }
  if (textureCaps & D3DPTEXTURECAPS_SQUAREONLY) w = h = w > h ? w : h;
  if (caps.dwMaxTextureWidth && w > caps.dwMaxTextureWidth) w = caps.dwMaxTextureWidth;
  if (caps.dwMaxTextureHeight && h > caps.dwMaxTextureHeight) h = caps.dwMaxTextureHeight;
  const bool wide = *format >= kFormatR8G8B8 && *format <= kFormatX8R8G8B8;

  IDirectDraw7* directDraw = DirectDrawOf(devOf(device));
  if (!directDraw) return kFail;
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = w;
  desc.dwHeight = h;
  desc.ddpfPixelFormat = TextureFormat(wide);
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
  IDirectDrawSurface7* surface = nullptr;
  hr = directDraw->CreateSurface(&desc, &surface, nullptr);
  directDraw->Release();
  if (FAILED(hr)) return hr;
  *width = w;
  *height = h;
  *format = wide ? kFormatX8R8G8B8 : kFormatR5G6B5;
  if (levels) *levels = 1;
  *texture = reinterpret_cast<Texture*>(surface);
  return kOk;
}

bool LoadsPacked565() { return false; }

HRESULT D3DXLoadTextureFromMemory(Device* device, Texture* texture, uint32_t level,
                                  const void* pixels, uint32_t srcFormat, uint32_t srcWidth,
                                  uint32_t srcHeight, uint32_t filter) {
  (void)device, (void)filter;  // point sampling is the one filter the viewer uses
  if (srcFormat != kFormatR8G8B8 || !pixels || !srcWidth || !srcHeight) return kInvalidArg;
  IDirectDrawSurface7* surface = LevelSurface(surfOf(texture), level);
  if (!surface) return kInvalidArg;
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  HRESULT hr = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (SUCCEEDED(hr)) {
    const uint32_t bits = desc.ddpfPixelFormat.dwRGBBitCount;
    if ((desc.ddpfPixelFormat.dwFlags & DDPF_RGB) && (bits == 16 || bits == 24 || bits == 32))
      WriteLevel(desc, static_cast<const uint8_t*>(pixels), srcWidth, srcHeight);
    else
      hr = kUnsupported;
    HRESULT unlock = surface->Unlock(nullptr);
    if (SUCCEEDED(hr)) hr = unlock;
  }
  surface->Release();
  return hr;
}

// The Windows viewer carries no bitmap resources: its interface images come
// with the payload.
HRESULT D3DXCreateTextureFromResource(Device* device, uint32_t* width, uint32_t* height,
                                      int resourceId, Texture** texture) {
  (void)device, (void)width, (void)height, (void)resourceId;
  *texture = nullptr;
  return kFail;
}

HRESULT IsLost(Texture* texture) { return surfOf(texture)->IsLost(); }

void Release(Texture* texture) {
  if (texture) surfOf(texture)->Release();
}

}  // namespace rnd
