// The rendering context: device list, display mode, creation, release,
// recovery after lost surfaces, and the clock.
#include <cstring>
#include <new>

#include "app/view360.h"

namespace {

struct ModeAttempt {
  uint32_t width, height, colorBits;
};

// Reading the counter again when it reads 0 is bounded: a counter stuck at
// 0 must not hang the viewer, and the millisecond timer then serves.
constexpr int kZeroReadingRetries = 1000;

// A rebuild loads the panorama again, whose frames may find the surfaces
// lost once more; that inner recovery waits for the outer one to finish
// instead of nesting rebuilds without bound.
bool recovering = false;

}  // namespace

void View360::DescribeDevices() {
  deviceCount = rnd::D3DXGetDeviceCount();
  currentDevice.deviceIndex = static_cast<uint32_t>(-1);
  currentDevice.hwLevel = static_cast<uint32_t>(-1);
  currentDevice.onPrimary = 1;
  delete[] deviceList;
  deviceList = new (std::nothrow) rnd::DeviceDesc[deviceCount]();
  if (!deviceList) {
    deviceCount = 0;
  } else {
    for (uint32_t i = 0; i < deviceCount; ++i) rnd::D3DXGetDeviceDescription(i, &deviceList[i]);
  }
  deviceIndex = -1;
  rnd::D3DXGetDeviceDescription(rnd::kDefault, &currentDevice);
}

rnd::HRESULT View360::CreateContext() {
  uint32_t index = static_cast<uint32_t>(deviceIndex);
  if (!fullScreen) {
    return rnd::D3DXCreateContextEx(index, 0, window, rnd::kDefault, 1,
                                    static_cast<uint32_t>(windowRect.right - windowRect.left),
                                    static_cast<uint32_t>(windowRect.bottom - windowRect.top),
                                    &context);
  }
  const uint32_t screenWidth = static_cast<uint32_t>(windowRect.right);
  const uint32_t screenHeight = static_cast<uint32_t>(windowRect.bottom);
  const ModeAttempt attempts[6] = {
      {screenWidth, screenHeight, static_cast<uint32_t>(bitsPerPixel)},
      {screenWidth, screenHeight, 16},
      {1280, 1024, 16},
      {1024, 768, 16},
      {800, 600, 16},
      {640, 480, 16},
  };
  rnd::HRESULT result = rnd::kFail;
  for (int a = 0; a < 6; ++a) {
    if (a >= 1) bitsPerPixel = 16;
    result = rnd::D3DXCreateContextEx(index, rnd::kContextFullScreen, window,
                                      attempts[a].colorBits, 1, attempts[a].width,
                                      attempts[a].height, &context);
    if (result >= 0) break;
  }
  return result;
}

rnd::HRESULT View360::InitD3DX() {
  const char* failedStep = "";
  const rnd::HRESULT result = CreateRenderingObjects(&failedStep);
  if (result < 0) {
    FatalRenderError(result, failedStep);
    return result;
  }
  return InitRenderer();
}

rnd::HRESULT View360::CreateRenderingObjects(const char** failedStep) {
  rnd::HRESULT result = rnd::D3DXInitialize();
  if (result < 0) {
    *failedStep = "View360::InitD3DX - D3DXInitialize";
    return result;
  }

  if (deviceCount != 0 && deviceIndex != -1) currentDevice = deviceList[deviceIndex];

  result = CreateContext();
  if (result < 0) {
    *failedStep = "View360::InitD3DX - D3DXCreateContextEx";
    return result;
  }
  // Described once the first context exists: the OpenGL layer reads its
  // renderer's name from it instead of making a context of its own first.
  if (deviceCount == 0) DescribeDevices();

  rnd::D3DXGetDeviceCaps(static_cast<uint32_t>(deviceIndex), &deviceCaps);

  device = rnd::GetD3DDevice(context);
  if (!device) {
    *failedStep = "View360::InitD3DX - GetD3DDevice";
    return rnd::kFail;
  }
  direct3D = rnd::GetD3D(context);
  if (!direct3D) {
    *failedStep = "View360::InitD3DX - GetD3D";
    return rnd::kFail;
  }
  directDraw = rnd::GetDD(context);
  if (!directDraw) {
    *failedStep = "View360::InitD3DX - GetDD";
    return rnd::kFail;
  }

  d3dXReady = true;
  return 0;
}

rnd::HRESULT View360::ReleaseD3DX() {
  ReleaseSurfaces();
  if (device) {
    rnd::Release(device);
    device = nullptr;
  }
  if (direct3D) {
    rnd::Release(direct3D);
    direct3D = nullptr;
  }
  if (directDraw) {
    rnd::Release(directDraw);
    directDraw = nullptr;
  }
  if (context) {
    rnd::Release(context);
    context = nullptr;
  }
  for (rnd::Texture*& texture : uiTextures) {
    if (texture) {
      rnd::Release(texture);
      texture = nullptr;
    }
  }
  places.Release();
  d3dXReady = false;
  rnd::D3DXUninitialize();
  return 0;
}

rnd::HRESULT View360::RecoverD3DX() {
  rnd::HRESULT level = rnd::TestCooperativeLevel(directDraw);
  if (level == rnd::kNoExclusiveMode || level == rnd::kExclusiveModeAlreadySet) return 0;
  if (level >= 0 || level == rnd::kWrongMode) {
    if (recovering) return 0;
    recovering = true;
    ReleaseD3DX();
    rnd::HRESULT result = InitD3DX();
    recovering = false;
    return result >= 0 ? 0 : result;
  }
  return level;
}

int64_t View360::ReadClock() {
  int64_t counter = 0;
  for (int i = 0; i <= kZeroReadingRetries; ++i) {
    if (!plat::QueryPerformanceCounter(&counter)) break;
    if (counter != 0) return counter;
  }
  return static_cast<int64_t>(plat::TimeGetTime());
}
