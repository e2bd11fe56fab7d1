// The rendering operations the viewer calls, named after the utility-library,
// Direct3D 7 and DirectDraw 7 operations the viewer was designed on.
//
// One implementation is linked per build: render_gl.cpp (OpenGL 2.1 through
// SDL), render_d3d7.cpp (Windows) or, for unit tests, render_fake.cpp.
// Results are HRESULT-style codes: negative means failure.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace rnd {

using HRESULT = int32_t;

constexpr HRESULT kOk = 0;
constexpr HRESULT kFail = static_cast<int32_t>(0x80004005);          // E_FAIL
constexpr HRESULT kOutOfMemory = static_cast<int32_t>(0x8007000E);   // E_OUTOFMEMORY
constexpr HRESULT kInvalidArg = static_cast<int32_t>(0x80070057);    // E_INVALIDARG
constexpr HRESULT kSurfaceLost = static_cast<int32_t>(0x887601C2);   // DDERR_SURFACELOST
constexpr HRESULT kSurfaceBusy = static_cast<int32_t>(0x887601AE);   // DDERR_SURFACEBUSY
constexpr HRESULT kNoExclusiveMode = static_cast<int32_t>(0x887600E1);       // DDERR_NOEXCLUSIVEMODE
constexpr HRESULT kExclusiveModeAlreadySet = static_cast<int32_t>(0x88760245);  // DDERR_EXCLUSIVEMODEALREADYSET
constexpr HRESULT kWrongMode = static_cast<int32_t>(0x8876024B);     // DDERR_WRONGMODE
constexpr HRESULT kUnsupported = static_cast<int32_t>(0x80004001);   // DDERR_UNSUPPORTED (E_NOTIMPL)
constexpr HRESULT kInvalidMode = static_cast<int32_t>(0x88760078);   // DDERR_INVALIDMODE
constexpr HRESULT kNoDirect3DDevice = static_cast<int32_t>(0xC8770BBD);  // D3DXERR_NODIRECT3DDEVICEAVAILABLE

constexpr uint32_t kDefault = 0xFFFFFFFFu;       // D3DX_DEFAULT
constexpr uint32_t kContextFullScreen = 1;       // D3DX_CONTEXT_FULLSCREEN
constexpr uint32_t kClearTarget = 1;             // D3DCLEAR_TARGET
constexpr uint32_t kUpdateNoVsync = 1;           // D3DX_UPDATE_NOVSYNC
constexpr uint32_t kTextureNoMipmap = 0x100;     // D3DX_TEXTURE_NOMIPMAP
constexpr uint32_t kFilterPoint = 1;             // D3DX_FT_POINT
constexpr uint32_t kFilterDefault = kDefault;    // D3DX_FT_DEFAULT

// Surface formats by the utility library's numbers.
constexpr uint32_t kFormatR8G8B8 = 1;  // three bytes per pixel: blue, green, red
constexpr uint32_t kFormatR5G6B5 = 4;

// Render states (Direct3D 7 numbering).
enum RenderState : uint32_t {
  kRsTexturePerspective = 4,
  kRsZEnable = 7,
  kRsAlphaTestEnable = 15,
  kRsSrcBlend = 19,
  kRsDestBlend = 20,
  kRsCullMode = 22,
  kRsAlphaRef = 24,
  kRsAlphaFunc = 25,
  kRsDitherEnable = 26,
  kRsAlphaBlendEnable = 27,
  kRsSpecularEnable = 29,
  kRsColorKeyEnable = 41,
  kRsLighting = 137,
};

enum CullMode : uint32_t { kCullNone = 1, kCullCW = 2, kCullCCW = 3 };

enum Blend : uint32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
  kBlendDestAlpha = 7,
  kBlendInvDestAlpha = 8,
  kBlendDestColor = 9,
  kBlendInvDestColor = 10,
};

enum CompareFunc : uint32_t {
  kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4,
  kCmpGreater = 5, kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8,
};

// Texture stage states (Direct3D 7 numbering).
enum TextureStageState : uint32_t {
  kTssColorOp = 1,
  kTssColorArg1 = 2,
  kTssColorArg2 = 3,
  kTssAlphaOp = 4,
  kTssAlphaArg1 = 5,
  kTssAlphaArg2 = 6,
  kTssAddress = 12,
  kTssMagFilter = 16,
  kTssMinFilter = 17,
  kTssMipFilter = 18,
};

enum TextureOp : uint32_t {
  kTopDisable = 1, kTopSelectArg1 = 2, kTopSelectArg2 = 3, kTopModulate = 4,
};

enum TextureArg : uint32_t { kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2 };

// Filter values as the three filter states read them.
// Magnification: 1 point, 2 linear, 3 flat cubic (drawn as linear).
// Minification: 1 point, 2 linear, 3 anisotropic.
// Mip filter: 1 none, 2 nearest level, 3 linear between levels.
enum Filter : uint32_t { kFilterValuePoint = 1, kFilterValueLinear = 2, kFilterValueThird = 3 };

enum TransformType : uint32_t { kTransformWorld = 1, kTransformView = 2, kTransformProjection = 3 };

enum PrimitiveType : uint32_t { kTriangleList = 4, kTriangleStrip = 5, kTriangleFan = 6 };

// Vertex formats.
constexpr uint32_t kFvfXyz = 0x002;
constexpr uint32_t kFvfXyzRhw = 0x004;
constexpr uint32_t kFvfDiffuse = 0x040;
constexpr uint32_t kFvfTex1 = 0x100;
constexpr uint32_t kFvfTexturedVertex = kFvfXyz | kFvfTex1;        // TexturedVertex
constexpr uint32_t kFvfScreenVertex = kFvfXyzRhw | kFvfDiffuse;    // ScreenVertex
constexpr uint32_t kFvfScreenTexVertex = kFvfXyzRhw | kFvfDiffuse | kFvfTex1;  // ScreenTexVertex

struct TexturedVertex { float x, y, z, u, v; };
struct ScreenVertex { float x, y, z, rhw; uint32_t diffuse; };  // diffuse 0xAARRGGBB
struct ScreenTexVertex { float x, y, z, rhw; uint32_t diffuse; float u, v; };

// Surface description fields used by direct surface creation.
constexpr uint32_t kSdCaps = 0x1;
constexpr uint32_t kSdHeight = 0x2;
constexpr uint32_t kSdWidth = 0x4;
constexpr uint32_t kSdPixelFormat = 0x1000;
constexpr uint32_t kSdCkSrcBlt = 0x10000;
constexpr uint32_t kSdMipmapCount = 0x20000;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipmap = 0x400000;
constexpr uint32_t kCapsComplex = 0x8;

struct PixelFormat {
  uint32_t size;       // 32
  uint32_t flags;      // kPfRgb
  uint32_t rgbBitCount;
  uint32_t redMask, greenMask, blueMask, alphaMask;
};

struct SurfaceDesc {
  uint32_t size;       // 124
  uint32_t flags;
  uint32_t height, width;
  uint32_t mipMapCount;
  uint32_t colorKeyLow, colorKeyHigh;  // source colour key
  PixelFormat pixelFormat;
  uint32_t caps;
};

// The utility library's device description (320 bytes as stored).
struct DeviceDesc {
  uint32_t deviceIndex;
  uint32_t hwLevel;
  uint8_t ddGuid[16];
  uint8_t d3dDeviceGuid[16];
  uint8_t driverGuid[16];
  char driverDesc[256];
  uint32_t monitor;
  int32_t onPrimary;
};
static_assert(sizeof(DeviceDesc) == 320, "device description is 320 bytes");

struct DeviceCaps {
  uint32_t maxTextureWidth;
  uint32_t maxTextureHeight;
};

struct Viewport {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};

// Opaque objects of the implementation. Device, Direct3D and DirectDraw
// references come from a context; each is released by its own Release.
struct Context;
struct Device;
struct Direct3D;
struct DirectDraw;
struct Texture;

// Library.
HRESULT D3DXInitialize();
HRESULT D3DXUninitialize();
uint32_t D3DXGetDeviceCount();
HRESULT D3DXGetDeviceDescription(uint32_t index, DeviceDesc* desc);
HRESULT D3DXGetDeviceCaps(uint32_t index, DeviceCaps* caps);
HRESULT D3DXCreateContextEx(uint32_t deviceIndex, uint32_t flags, plat::Window window,
                            uint32_t colorBits, uint32_t backBuffers, uint32_t width,
                            uint32_t height, Context** context);
// Writes the code's name, or "Unrecognized error: 0x%0.8x", into text.
void D3DXGetErrorString(HRESULT code, uint32_t size, char* text);

// Context.
Device* GetD3DDevice(Context* context);
Direct3D* GetD3D(Context* context);
DirectDraw* GetDD(Context* context);
HRESULT SetClearColor(Context* context, uint32_t argb);
HRESULT Clear(Context* context, uint32_t flags);
HRESULT UpdateFrame(Context* context, uint32_t flags);
// x and y are fractions of the back buffer; colour 0xAARRGGBB; '\n' starts a line.
HRESULT DrawDebugText(Context* context, float x, float y, uint32_t argb, const char* text);
// A windowed context takes its window's new size (the window manager resized
// it): the render target and viewport follow; what was drawn is lost. Where
// the target cannot change in place the result is negative and the context
// stays as it was.
HRESULT ResizeContext(Context* context, uint32_t width, uint32_t height);
void Release(Context* context);

// Device.
HRESULT BeginScene(Device* device);
HRESULT EndScene(Device* device);
HRESULT SetTransform(Device* device, TransformType type, const float matrix[16]);
HRESULT GetViewport(Device* device, Viewport* viewport);
HRESULT SetRenderState(Device* device, RenderState state, uint32_t value);
HRESULT SetTextureStageState(Device* device, uint32_t stage, TextureStageState state,
                             uint32_t value);
HRESULT SetTexture(Device* device, uint32_t stage, Texture* texture);
HRESULT DrawPrimitive(Device* device, PrimitiveType type, uint32_t fvf, const void* vertices,
                      uint32_t vertexCount);
void Release(Device* device);
void Release(Direct3D* direct3D);

// DirectDraw.
HRESULT CreateSurface(DirectDraw* directDraw, const SurfaceDesc& desc, Texture** texture);
HRESULT TestCooperativeLevel(DirectDraw* directDraw);
HRESULT GetAvailableVidMem(DirectDraw* directDraw, uint32_t caps, uint32_t* total,
                           uint32_t* free);
void Release(DirectDraw* directDraw);

// Textures. Width, height and format are in and out: the implementation
// adjusts them to the device. levels receives the level count.
HRESULT D3DXCreateTexture(Device* device, uint32_t flags, uint32_t* width, uint32_t* height,
                          uint32_t* format, uint32_t* levels, Texture** texture);
// Loads blue-green-red pixels (format 1, rows padded to 4 bytes) of the given
// size into one level, scaling them to the level's size by point sampling;
// where LoadsPacked565 says so, also 5-6-5 texels (format 4, two bytes each,
// rows unpadded) into a 16-bit level of their own size, as they are.
bool LoadsPacked565();
HRESULT D3DXLoadTextureFromMemory(Device* device, Texture* texture, uint32_t level,
                                  const void* pixels, uint32_t srcFormat, uint32_t srcWidth,
                                  uint32_t srcHeight, uint32_t filter);
HRESULT IsLost(Texture* texture);
void Release(Texture* texture);

}  // namespace rnd
