// The JPEG decoder on the Windows Imaging Component. Panorama files come from
// downloads: the container must be JPEG, and the sizes its header claims are
// checked against the caller's buffer before a pixel is written.
#include <windows.h>
#include <shlwapi.h>
#include <wincodec.h>

#include "imaging/jpeg.h"

namespace {

struct WicState {
  IWICImagingFactory* factory;
  bool comStarted;  // this decoder's CoInitializeEx succeeded and is undone at stop
};

template <typename T>
void SafeRelease(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The first frame of a JPEG held in memory, referenced; null on failure.
IWICBitmapFrameDecode* OpenFrame(const WicState* state, const uint8_t* data, size_t size) {
  if (!state || !data || size == 0 || size > 0xFFFFFFFFu) return nullptr;
  IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
  if (!stream) return nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  GUID container = {};
  if (SUCCEEDED(state->factory->CreateDecoderFromStream(stream, nullptr,
                                                        WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetContainerFormat(&container)) &&
      IsEqualGUID(container, GUID_ContainerFormatJpeg)) {
    if (FAILED(decoder->GetFrame(0, &frame))) frame = nullptr;
  }
  SafeRelease(decoder);
  stream->Release();
  return frame;
}

int ReadSize(IWICBitmapFrameDecode* frame, int32_t* width, int32_t* height) {
  UINT w = 0, h = 0;
  if (FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
    return -1;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return 0;
}

}  // namespace

int JpegStart(JpegDecoder* decoder) {
  decoder->handle = nullptr;
  decoder->imageWidth = decoder->imageHeight = 0;
  WicState* state = new WicState{nullptr, SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))};
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&state->factory)))) {
    if (state->comStarted) CoUninitialize();
    delete state;
    return -1;
  }
  decoder->handle = state;
  return 0;
}

int JpegReadHeader(JpegDecoder* decoder, const uint8_t* data, size_t size) {
  IWICBitmapFrameDecode* frame = OpenFrame(static_cast<WicState*>(decoder->handle), data, size);
  if (!frame) return -1;
  int32_t width = 0, height = 0;
  const int result = ReadSize(frame, &width, &height);
  frame->Release();
  if (result != 0) return -1;
  decoder->imageWidth = width;
  decoder->imageHeight = height;
  return 0;
}

int JpegDecode(JpegDecoder* decoder, const uint8_t* data, size_t size, uint8_t* pixels,
               int32_t width, int32_t height, int32_t rowPadding) {
  const WicState* state = static_cast<WicState*>(decoder->handle);
  if (!pixels || rowPadding < 0 || width <= 0 || height <= 0) return -1;
  IWICBitmapFrameDecode* frame = OpenFrame(state, data, size);
  if (!frame) return -1;
  // The header is read again from these very bytes: the buffer must hold the
  // image this data describes, whatever an earlier call was told.
  int32_t imageWidth = 0, imageHeight = 0;
  IWICFormatConverter* converter = nullptr;
  int result = -1;
  const uint64_t pitch = 3 * uint64_t{static_cast<uint32_t>(width)} + static_cast<uint32_t>(rowPadding);
  const uint64_t bufferSize = pitch * static_cast<uint32_t>(height);
  if (ReadSize(frame, &imageWidth, &imageHeight) == 0 && imageWidth <= width &&
      imageHeight <= height && bufferSize <= 0xFFFFFFFFu &&
      SUCCEEDED(state->factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                      nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    const WICRect area = {0, 0, imageWidth, imageHeight};
    if (SUCCEEDED(converter->CopyPixels(&area, static_cast<UINT>(pitch),
                                        static_cast<UINT>(bufferSize), pixels)))
      result = 0;
  }
  SafeRelease(converter);
  frame->Release();
  return result;
}

int JpegStop(JpegDecoder* decoder) {
  WicState* state = static_cast<WicState*>(decoder->handle);
  if (!state) return 0;
  SafeRelease(state->factory);
  if (state->comStarted) CoUninitialize();
  delete state;
  decoder->handle = nullptr;
  return 0;
}
