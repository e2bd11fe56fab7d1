// The debug page of F2: status lines, the key definitions with the current
// settings, texture and memory figures, the device list, and the centre
// cross with the view centre's horizontal position on the panorama.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/view360.h"
#include "imaging/texture_policy.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr int kListedDevices = 9;

const char* OnOff(bool value) { return value ? "ON" : "OFF"; }

// Modes without a name here, such as the 10 that DrawSecondLayer tests for a link's zoom, show as
// "-Wait-".
const char* RotateModeLabel(int32_t mode) {
  switch (mode) {
    case 5: return "Relative X,Y";
    case 6: return "Automatic";
    case 7: return "Game Style";
    case 8: return "Zooming";
    default: return "-Wait-";
  }
}

// The F key steps through 1, 2 and 3 and sets the degree to 2 on reaching 3, so filter 3 is named
// only together with that degree.
const char* SamplerFilterLabel(int32_t filter, int32_t anisotropy) {
  if (filter == 1) return "POINT";
  if (filter == 2) return "LINEAR";
  if (filter == 3 && anisotropy == 2) return "2X ANISOTROPIC";
  return "?";
}

const char* TextureFormatLabel(int32_t format) {
  if (format == 1) return "24-bit";
  if (format == 4) return "16-bit";
  return "?";
}

const char* TextureSizeLabel(int32_t edge) {
  switch (edge) {
    case 256: return "256";
    case 512: return "512";
    case 1024: return "1024";
    case 2048: return "2048";
    default: return "?";
  }
}

// CreateContext asks for rnd::kDefault colour bits in a window, so bitsPerPixel has no effect
// there and is not shown.
const char* BitsLabel(bool fullScreen, int32_t bits) {
  if (!fullScreen) return "DEFAULT";
  if (bits == 16) return "16";
  if (bits == 32) return "32";
  return "?";
}

// Appends to a text of the page's 2048 characters; what does not fit is cut.
struct PageText {
  char* text;
  size_t length;
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Each call writes from text + length on, so the pieces join into one string. length stays at most
// kSize - 1, which leaves room for the terminating zero; once it gets there, further calls do
// nothing.
void PageText::Add(const char* format, ...) {
  constexpr size_t kSize = sizeof(View360::DebugText::text);
  if (length >= kSize - 1) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text + length, kSize - length, format, args);
  va_end(args);
  // vsnprintf returns the length the whole piece needs, not what was written. With length 2040 and
  // a piece of 20 characters, 20 is not below the 8 left, so length becomes 2047 and not 2060,
  // which would lie past the buffer. A negative result leaves length as it was.
  if (n > 0) length += static_cast<size_t>(n) < kSize - length ? static_cast<size_t>(n) : kSize - 1 - length;
}

void Line(View360::DebugText* entry, int32_t x, int32_t y, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void Line(View360::DebugText* entry, int32_t x, int32_t y, const char* format, ...) {
  entry->x = x;
  entry->y = y;
  va_list args;
  va_start(args, format);
  std::vsnprintf(entry->text, sizeof entry->text, format, args);
  va_end(args);
}

}  // namespace

void View360::ComposeDebugPage(uint32_t tick, const TextureMemory& memory,
                               DebugText page[kDebugTexts]) {
  const int32_t selected = places.thumbSelected;
  // A selection of -1 is normal: F9 sets it until the browser picks the shown place. The path is
  // then empty, while the number is still printed.
  const char* thumbnailPath = selected >= 0 && selected < places.thumbCount && places.placeRecords
                                  ? places.placeRecords[selected].path
                                  : "";
  Line(&page[0], 20, 20, "Exe File: %s", modulePath);
  Line(&page[1], 20, 40, "Current File: %s", currentFile);
  Line(&page[2], 20, 60, "Thumbnail File: %s (%d)", thumbnailPath, selected);
  Line(&page[3], 20, 100, "    Coordinate = %.2f, %.2f", yaw, pitch);
  Line(&page[4], 20, 120, "    Field of View = %.2f", fov);
  Line(&page[5], 20, 140, "    Rotate = %10.5f, %10.5f", yawRate, pitchRate);
  // RecreateContext fills this when a display change is refused and empties it when one succeeds.
  // It goes through "%s" so that a percent sign in it is not read as a format.
  Line(&page[9], 20, 80, "%s", refusedChange);

  DebugText& keys = page[6];
  keys.x = 20;
  keys.y = 180;
  keys.text[0] = 0;
  PageText t = {keys.text, 0};
  const int32_t edge = textureSize == -1 ? tileTextureSize : textureSize;
  // Milliseconds until the idle start; negative once it has passed.
  const int32_t untilIdleStart = static_cast<int32_t>(autoRotateDelay + idleSinceTick - tick);
  t.Add("Key Definitions:\n\n");
  t.Add("    [Left Mouse Button, Space] - Go to the nearest area\n");
  t.Add("    [Mouse, Cursor Keys] - Navigate\n");
  t.Add("    [Mouse Wheel, Page Up/Down] - Zoom\n");
  t.Add("    [Home] - Stop Rotation\n");
  t.Add("    [Enter] - Select / Next\n");
  t.Add("    [F5] - Save as screen-saver\n\n");
  t.Add("    [N]  - Next Device\n");
  t.Add("    [W]  - Windowed (%s)\n", OnOff(!fullScreen));
  t.Add("    [S]  - Screen Dimentions (%d x %d)\n", windowRect.right, windowRect.bottom);
  t.Add("    [B]  - Screen Bits-per-pixel (%s)\n", BitsLabel(fullScreen, bitsPerPixel));
  t.Add("    [V]  - Vertical Sync (%s)\n", OnOff(verticalSync));
  t.Add("    [R]  - Show Frame Rate (%s)\n", OnOff(showFrameRate));
  t.Add("    [D]  - Surface Dithering (%s)\n", OnOff(surfaceDithering));
  t.Add("    [G]  - Screen Dithering (%s)\n", OnOff(screenDithering));
  t.Add("    [C]  - Rotate Mode (%s)\n", RotateModeLabel(rotateMode));
  t.Add("    [A]  - Toggle auto-rotate (%s - %d)\n", OnOff(rotateMode == 6), untilIdleStart);
  t.Add("    [F]  - Sampler Filter (%s)\n", SamplerFilterLabel(samplerFilter, anisotropyDegree));
  t.Add("    [M]  - Texture Format (%s)\n", TextureFormatLabel(textureFormat));
  t.Add("    [T]  - Texture Size (%s)\n", TextureSizeLabel(edge));
  t.Add("    [L]  - Adjust Mode (%s)\n", OnOff(false));
  t.Add("    [U]  - Use Mipmaps (%s)\n", OnOff(useMipmaps));
  t.Add("    [F1] - Help (%s)\n", OnOff(showHelp || showExitPicture));
  t.Add("    [F9] - Display Thumbnails (%s)\n\n", OnOff(showThumbnails));
  t.Add("    Surfaces = (%d total, %d allocated, %d lost)\n", memory.surfacesTotal,
        memory.surfacesAllocated, memory.surfacesLost);
  t.Add("    Original Texture Size = %d\n", tileTextureSize);
  t.Add("    Maximum Texture Size = %d\n", static_cast<int32_t>(deviceCaps.maxTextureWidth));
  t.Add("    Used Texture Memory = %ld MB of %ld MB (should be %ld MB)\n",
        static_cast<long>(memory.usedMegabytes), static_cast<long>(memory.totalMegabytes),
        static_cast<long>(memory.expectedUsedMegabytes));
  t.Add("    Available Texture Memory = %ld MB of %ld MB (should be %ld MB)\n\n",
        static_cast<long>(memory.freeMegabytes), static_cast<long>(memory.totalMegabytes),
        static_cast<long>(memory.expectedFreeMegabytes));
  t.Add("    Device Drivers:\n");
  // A row is added for each number up to nine, blank where no device exists; devices after the
  // ninth are left out. i is the number shown, one more than the list index.
  for (int i = 1; i <= kListedDevices; ++i) {
    char marker[8] = "";
    const char* name = "";
    if (deviceCount >= static_cast<uint32_t>(i) && deviceList) {
      name = deviceList[i - 1].driverDesc;
      const bool current = std::strcmp(name, currentDevice.driverDesc) == 0;
      std::snprintf(marker, sizeof marker, current ? "x %d" : "   %d", i);
    }
    t.Add("      %s %s\n", marker, name);
  }
  t.Add("\n");

  // The lines above stand at the interface scale's multiples of their places.
  const int32_t s = uiScale;
  // Entries 7 and 8 are left out because they are computed below from the window's size, with s
  // already applied. The others get fresh coordinates on each call, so the factor does not build
  // up in the static page.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 9}) page[i].x *= s, page[i].y *= s;

  // The middle of the window (of the screen in full screen, where it starts at 0, 0).
  const int32_t centreX = (windowRect.right - windowRect.left) / 2;
  const int32_t centreY = (windowRect.bottom - windowRect.top) / 2;
  // In a 1280 x 1024 window the cross goes to 633, 501 with uiScale 1 and to 626, 490 with 2.
  Line(&page[7], centreX - 7 * s, centreY - 11 * s, "+");
  // 8500 units round the panorama, 0 at yaw -180.
  const long position = static_cast<long>((yaw + 180) * 23.61111111111111 + 0.5);
  // The factor is 8500 / 360, and the added 0.5 makes the cast round to the nearest unit: yaw 0
  // gives 4250, yaw 90 gives 6375.
  Line(&page[8], centreX - 7 * s, centreY, "%ld", position);
}

// RenderFrame calls this after EndScene and only while showDebugInfo is set, the condition under
// which it also queries memory. The calls share one static page, so they must not overlap.
void View360::DrawDebugPage(uint32_t tick, const TextureMemory& memory) {
  static DebugText page[kDebugTexts];  // 18 KB: not on the stack of every frame
  ComposeDebugPage(tick, memory, page);
  for (const DebugText& text : page) DrawInfoText(text.x, text.y, kBlack, text.text);
}
