// The one application object: all state of the viewer, its settings, the
// loaded panorama, the rendering interfaces, the window and the run mode.
#pragma once

#include <cstdint>
#include <cstdio>

#include "content/places.h"
#include "content/tour.h"
#include "imaging/image.h"
#include "platform/platform.h"
#include "render/render.h"
#include "view/focal_length.h"
#include "view/view_area.h"

using Corner = rnd::TexturedVertex;  // x, y, z, u, v

class View360 {
 public:
  View360();
  ~View360();
  View360(const View360&) = delete;
  View360& operator=(const View360&) = delete;

  // --- application shell
  void ResetStartView();
  int Init(void* instance, void* previousInstance, plat::Window preview);
  void SelectContent(plat::Window preview);
  bool PumpMessages();
  void Run();
  rnd::HRESULT RenderFrame();
  void DrawEmptyScene();
  double ClockSeconds();
  void WatchPreviewWindow();
  void MeasureFrame(double now);
  void ApplyIdleRules(uint32_t tick);
  void StartIdleRotation(uint32_t tick);
  void DrawSecondLayer();
  // The slide show's step of a frame: the next place once the interval has
  // passed. now is the frame's clock time, read again after a change;
  // false when the next place could not be opened.
  bool AdvanceSlideShow(double* now);
  void CentreCursor();
  // Commands of the window procedure (app/window_proc.cpp, app/keys.cpp).
  void OnMouseMove(intptr_t lParam);
  void OnMouseWheel(uintptr_t wParam);
  // A key press outside screen-saver mode; ctrlHeld is Ctrl's state at the
  // time the message is handled.
  void OnKeyDown(uint32_t key, bool extended, bool ctrlHeld);
  bool OnExtendedKey(uint32_t key, uint32_t tick);
  bool OnPlainKey(uint32_t key, bool ctrlHeld, uint32_t tick);
  void OnAdvancedKey(uint32_t key);
  void OnEnter();
  void OnEscape();
  void NextScreenSize();
  // The settings a new rendering context is made for, noted before a key
  // changes them.
  struct DisplaySettings {
    bool fullScreen;
    int32_t bitsPerPixel, deviceIndex;
    plat::Rect windowRect, windowPlacement;
  };
  DisplaySettings CurrentDisplay() const;
  // Releases the rendering objects and makes them again for the changed
  // settings; a context the system refuses for them brings back previous
  // with its context, and refusedChange says what was refused.
  void RecreateContext(const DisplaySettings& previous);
  // W and F11: full screen or windowed mode, with a new context.
  void ToggleFullScreen();
  // WM_SIZE: a window in windowed mode that the desktop resized keeps its
  // context, which takes the new size; the viewport follows.
  void FollowWindowSize();
  void ReloadPanorama();
  void MoveCursorBy(int32_t dx, int32_t dy);
  // F5: the shown viewer, or with the browser shown every place in turn,
  // saved as screen saver (install/screen_saver.cpp); then the settings.
  void SaveAsScreenSaver();
  int SaveCurrentPlace(bool openSettings, bool isThisExecutable);
  // A panorama is being loaded: commands that would start another load wait.
  bool Loading() const { return loadPercent > 0 && loadPercent < 100; }
  // The debug page (app/debug_page.cpp): its texts with their pixel
  // positions, composed from the frame's tick and texture-memory figures.
  struct DebugText {
    int32_t x, y;
    char text[2048];
  };
  static constexpr int kDebugTexts = 10;
  void ComposeDebugPage(uint32_t tick, const struct TextureMemory& memory,
                        DebugText page[kDebugTexts]);
  void DrawDebugPage(uint32_t tick, const struct TextureMemory& memory);

  // --- rendering device
  rnd::HRESULT InitD3DX();
  // InitD3DX up to the renderer, without the fatal exit: the step that
  // failed goes to failedStep.
  rnd::HRESULT CreateRenderingObjects(const char** failedStep);
  void DescribeDevices();
  rnd::HRESULT CreateContext();
  rnd::HRESULT ReleaseD3DX();
  rnd::HRESULT RecoverD3DX();
  int64_t ReadClock();
  rnd::HRESULT InitRenderer();
  // The viewport of the context as it is now, and what depends on its size.
  void AdoptViewport();
  bool LoadInterfaceImage(int slot);
  bool LoadInterfaceImages(int first, int end);
  bool LoadKeyboardPictures();
  bool LoadsBuiltInPicture(int slot);
  int32_t PictureScaleFor(int slot);
  void ReloadInterfaceImages();
  int LoadBitmapResource(int id, int scale, rnd::Texture** texture, uint32_t* width,
                         uint32_t* height);

  // --- embedded content
  int LoadImageItem(const char* name, rnd::Texture** texture, uint32_t* textureWidth,
                    uint32_t* textureHeight, int mipmapCount, uint32_t* imageWidth,
                    uint32_t* imageHeight);
  int ReadTour(const char* name);
  // Opens a panorama (a ".360" file or item, a ".pan" tour's first area, or
  // the item at offset of path) and shows it: 0, -1 not a panorama name, or
  // the loader's result.
  int32_t LoadPanorama(const char* path, bool resetView, int32_t offset);
  int32_t LoadTourStart(const char* path, const char* area);
  // "Go to the nearest area" (nearest) or the next place / next ".360" file.
  void NextArea(bool nearest);
  void OpenNextPlace();
  // Sets the link spot, the next panorama's start view and the arrival
  // field of view from link, and rotateMode 1: the load runs the switch.
  void TakeLinkView(const TourLink& link);
  // The places catalogue (content/places.cpp): built once, from the folder
  // the run mode names, with or without reading each file's place trailer.
  void ScanPlaces(bool skipPlaceCheck);
  // Makes the next place the shown file (currentFile, panoramaOffset): a
  // random one first, then the catalogue's order. Its offset, or -1 when
  // there is no place.
  int32_t NextPlace();
  // The thumbnail browser (content/thumbnails.cpp), once per frame: loads
  // one more thumbnail, selects the shown place, draws the grid.
  void UpdateThumbnails();
  void LoadNextThumbnail();
  void SelectShownPlace();
  void DrawThumbnails();
  void DrawThumbnailGrid(float fx, float fy, float ox, float oy);
  // The largest thumbnail that leaves room for one cell of the grid.
  PictureBound ThumbnailBound() const;
  // The link of the shown area nearest to the view direction (cx, cy)
  // among those with a destination file: its index, or -1; file and offset
  // receive where its panorama lies.
  int32_t NearestLink(double cx, double cy, char file[260], int32_t* offset);

  // --- images and textures
  int LoadBitmap(FILE* stream, long end, bool scrambled, rnd::Texture** texture,
                 uint32_t* textureWidth, uint32_t* textureHeight, uint32_t* imageWidth,
                 uint32_t* imageHeight, PictureBound bound = {});
  // Panorama items (imaging/panorama_loader.cpp): 0 loaded (also when
  // loading stopped early), -1 a texture step failed, 1 damaged or unreadable.
  int LoadSurfaces_360(const char* name, int32_t offset);
  // A photo of the sphere converted while it is shown, with the same
  // results; freshView applies the start view its metadata asks for.
  int LoadPhotoSurfaces(const char* name, bool freshView);
  // The view-area record at the stream's position, ending no later than
  // the file offset end: 0, or -1 when short, damaged or out of memory.
  int ReadViewArea(FILE* stream, long end);
  int ReleaseSurfaces();
  // Counts every load started and every release of the panorama's
  // textures, so that a load learns when a nested one (or a rebuilt
  // context) has taken over while it pumped messages or drew frames.
  uint32_t loadGeneration = 0;
  // The decoding threads of the load in progress, if any (not owned).
  class TileDecoder* tileDecoder = nullptr;
  // The first panorama's item read and its tiles decoding from the start,
  // while the window and the rendering context are made; the load of that
  // item takes them over, any other load drops them (owned).
  void ReadPanoramaAhead(const char* name, int32_t offset);
  void DropPanoramaAhead();
  struct PanoramaAhead* panoramaAhead = nullptr;
  // The interface images of the payload (or loose files) decoding on
  // threads of their own from the start; the first context's interface
  // images take them over (owned).
  void DecodeInterfaceImagesAhead();
  void DropInterfaceImagesAhead();
  struct InterfaceImagesAhead* interfaceAhead = nullptr;
  int TakeInterfaceImageAhead(int slot, uint32_t* width, uint32_t* height);
  // The texture half of LoadBitmap: a colour-keyed square texture of the
  // image's edge, dithered for 16 bits when asked. 0, or -1 after the fatal path.
  int MakeBitmapTexture(struct DecodedImage* image, rnd::Texture** texture);
  // Whether bitmap textures are made from a dithered picture.
  bool DithersBitmaps() const;
  // Tile textures (imaging/texture_policy.h, imaging/image.h). On failure the
  // texture is none when creation failed and is handed out when a load failed.
  rnd::HRESULT MakeTileTexture(struct DecodedImage* image, rnd::Texture** texture);
  rnd::HRESULT MakeEmptyTileTexture(rnd::Texture** texture);
  void ChooseMipmapsAndZoom();
  rnd::HRESULT ApplyTextureStates();
  rnd::HRESULT ApplyDitherState();
  rnd::HRESULT TextureMemoryFigures(struct TextureMemory* figures);
  // Tile corners (imaging/tile_geometry.h).
  void BuildTileCorners(float borderFraction, float imageFraction);
  void PublishTiles(int32_t last);

  // --- view and navigation
  // The cursor as navigation reads it: mx from -180 (left edge) to 180
  // (right edge), my from 90 (top) to -90 (bottom), 0, 0 at the centring
  // point; zoomOffset is the horizontal offset from the centring point in
  // half widths (the Zooming mode's input). All 0 for client areas under
  // four pixels, where the halves cannot be scaled.
  struct CursorSample {
    double mx, my;
    double zoomOffset;
  };
  static CursorSample SampleCursor(int32_t x, int32_t y, int32_t width, int32_t height);
  // Wraps yaw into [-180, 180] and clamps pitch to [-90, 90].
  static void WrapView(double& yaw, double& pitch);
  // Right-handed perspective whose vertical angle is fov scaled by aspect
  // (height / width); row-vector convention, stored row after row.
  static void BuildProjection(double fov, double aspect, float matrix[16]);
  // The same perspective for a given vertical angle in radians.
  static void BuildVerticalProjection(float fovy, double aspect, float matrix[16]);
  // The overlay's pictures: transforms that put the plane z = -1 on the
  // viewport's pixels, a rectangle drawn through a mask in two passes, and
  // the keyboard picture (part 0 the help page, 1 the exit picture).
  void SetOverlayTransforms();
  void DrawMasked(int maskSlot, int pictureSlot, float x, float y, float width, float height,
                  float u0, float v0, float u1, float v1);
  void DrawKeyboardPicture(int part);
  // The sprite-sheet rectangle (srcX, srcY, width, height) at the viewport
  // pixel (dstX, dstY), unscaled.
  void DrawSprite(int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                  int32_t height);
  int32_t DrawNumber(int32_t n, int32_t x, int32_t y);
  int32_t NumberWidth(int32_t n) const;
  // The overlay over the panorama: progress or loading-done icon, zoom
  // indicator, frame rate and the corner plate, for the frame's tick.
  void DrawOverlay(uint32_t tick);
  bool ZoomIndicatorShown(uint32_t tick) const;
  void DrawProgress(uint32_t tick);
  void DrawZoomIndicator(uint32_t tick);
  void DrawFrameRate();
  void DrawCornerPlate(uint32_t tick);
  // Field of view of a zoom step (held inside the focal-length table).
  static double ZoomStepFov(int32_t step);
  void SetupCamera();
  // One navigation update per frame: throttling, cursor sample, the step.
  void UpdateView();
  // Sleeps as the frame asks and returns the frame step navigation uses.
  double NavigationFrameStep();
  // The sleep the frame asks for, in milliseconds; -1 for none.
  int32_t FrameSleepMs() const;
  // The navigation step for a given frame step and cursor sample; the
  // cursor is read and centred through the platform only where a mode asks.
  void StepView(double dt, const CursorSample& cursor);
  void EaseZoom(double dt);
  void LinkZoomStep(double dt);
  void FadeStep(double dt);
  void LinkTurnStep(double dt);
  void ZoomingStep(double dt, const CursorSample& cursor);
  void GameStyleStep(double dt, const CursorSample& cursor);
  void RelativeStep(double dt, const CursorSample& cursor);
  void AutoRotateStep(double dt);
  void FinishViewUpdate(double dt);
  void DrawTiles();
  void DrawVeil(float level, bool additive);
  // Text with its top-left corner two pixels right of and below the pixel
  // (x, y); a line break starts a new line.
  void DrawInfoText(int32_t x, int32_t y, uint32_t colour, const char* text);
  // Automatic rotation (view/auto_rotation.cpp); Ctrl+A switches it.
  void ToggleAutoRotation(uint32_t tick);
  uint32_t NextRandom();
  double RandomUnit();      // [0, 1)
  double RandomSigned();    // [-1, 1)
  double RandomTriangle();  // [0, 1), peaks at 0.5
  int16_t RandomBell();     // peaks at 0

  // 1. Random state.
  uint32_t randomState;

  // 2. Allowed view area.
  ViewArea viewArea;

  // 3. Camera and navigation (degrees unless noted).
  double yaw, pitch;
  double yawRate, pitchRate;
  double startYaw, startPitch, startFov;
  double linkYaw, linkPitch, linkFov;
  double arrivalFov;
  double autoFovTarget, autoPitchTarget, autoYawTarget;
  int32_t rotateMode;
  int32_t chosenRotateMode;
  int32_t defaultZoomStep;
  int32_t zoomStep;
  double minFov, maxFov;
  double autoMinFov, autoMaxFov;
  double fovTarget;
  double fov;
  double aspect;
  double transitionTime;
  double linkZoomTime, fadeTime;
  double maxFrameStep;

  // 4. Cursor, idle and overlay timers (ticks; 0 = not set yet).
  bool cursorShown;
  bool autoReverse;
  bool newAutoTargets;
  bool autoRotateOff;
  uint32_t lastMouseMoveTick;
  uint32_t idleSinceTick;
  uint32_t autoRotateDelay;
  uint32_t plateMoveTick;
  uint32_t plateMoveInterval;
  uint32_t progressTick;
  uint32_t doneIconTime;
  uint32_t cursorHideDelay;
  uint32_t zoomShownTick;
  uint32_t zoomShowTime;

  // 5. Texture settings and the loaded panorama.
  int32_t samplerFilter;
  int32_t anisotropyDegree;
  int32_t textureFormat;
  int32_t tileTextureSize;
  int32_t tileImageSize;
  int32_t tileBorder;
  int32_t loadPercent;
  bool loaderFrame = false;  // the frame under way is one the panorama loader draws
  int32_t slotTable[26];
  int32_t tileCount;
  int32_t surfaceCount;
  int32_t firstTilesCount;

  // 6. Flags.
  bool surfaceDithering;
  bool screenDithering;
  bool showFrameRate;
  bool showHelp;
  bool showExitPicture;
  bool showThumbnails;
  bool showDebugInfo;
  bool cpuTransform;
  bool useMipmaps;
  bool firstTilesOnly;

  // 7. Further fields.
  int32_t cursorOffsetX, cursorOffsetY;
  TourLink* tourLinks;
  int32_t tourLinkCount;
  int64_t counterFrequency;
  double lastFrameTime;
  double frameStep;
  double rateWindowStart;
  double slideInterval;
  double lastSlideTime;
  double gameInertia;
  int32_t rateFrames;
  double frameRate;
  bool verticalSync;
  int32_t maxZoomSteps;
  int32_t uiWidth[4], uiHeight[4];
  // The interface scale (view/interface_scale.h) and the scale each
  // interface picture was drawn at (1 or the interface scale, up to the
  // largest built in): the overlay magnifies by their ratio.
  int32_t uiScale;
  int32_t uiPictureScale[4];
  rnd::Texture* uiTextures[4];
  PlaceCatalogue places;
  rnd::Texture* surfaces[50];
  rnd::Texture* tileTextures[50];
  Corner tileCorners[50][4];
  Corner preparedCorners[50][4];
  float projectionMatrix[16], worldMatrix[16];
  bool quitReceived;
  bool fullScreen;
  int32_t bitsPerPixel;
  char panoramaItem[260];
  char currentFile[260];
  int32_t panoramaOffset;
  bool screenSaver;
  int32_t textureSize;
  void* registeredInstance;
  uint32_t deviceCount;
  int32_t deviceIndex;
  rnd::DeviceDesc* deviceList;
  rnd::DeviceDesc currentDevice;
  rnd::DeviceCaps deviceCaps;
  rnd::Device* device;
  rnd::Direct3D* direct3D;
  rnd::DirectDraw* directDraw;
  rnd::Context* context;
  rnd::Viewport viewport;
  bool d3dXReady;
  plat::Window window;
  plat::Window previewParent;
  plat::Rect windowRect;
  plat::Rect desktopRect;
  // The last display change the system refused, for the debug page; empty
  // when there was none or a later change succeeded.
  char refusedChange[192] = "";
};

// Process-wide values.
extern View360* app;
extern char modulePath[260];
extern char keyBuffer[4];
extern bool advancedUnlocked;
extern bool ignoreFirstMove;
extern uint16_t lastMouseX, lastMouseY;
extern bool previewSeenVisible;
// Kept for the whole run, across panoramas: the speeds of automatic
// rotation and the counter of the corner plate's corner (used modulo 4).
extern double autoYawSpeed, autoPitchSpeed, autoFovSpeed;
extern int32_t plateCorner;
// The value the quit message carried: the process exit code.
extern int quitValue;

// The window class and title, in the platform's code page.
const char* WindowClassName();

enum class RunMode { kProgram, kScreenSaver, kPreview, kConfigure };
// The run mode from the executable's path and its command line; a preview
// gives its window's handle value.
RunMode DecideRunMode(const char* path, const char* commandLine, long* previewHandle);

// Start-up; returns the process exit code.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showState);

// The one exit of the rendering code for unrecoverable failures: reports
// the error, releases every rendering object and posts the quit message -1.
void FatalRenderError(rnd::HRESULT code, const char* step);
// The text FatalRenderError reports for a code (at most 256 characters).
void ComposeRenderErrorText(rnd::HRESULT code, char text[257]);

intptr_t WindowProc(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Where an area's panorama lies: a file, and the panorama's offset in it.
struct Destination {
  char file[260];
  int32_t offset;
};
// The panorama file of the area toName (a tour's area or a link's
// destination): a place beside a viewer with a payload; in loose mode a
// place or ".360" file in the folder of besideFile (the file shown, or the
// tour opened). False when there is none.
bool FindDestination(const char* besideFile, const char* toName, Destination* destination);

// Splits a command line, the executable's name included, into arguments:
// only spaces separate, a quoted argument runs to the next quote that is
// not doubled (two quotes inside stand for one).
// Returns the count; args receives that many strings and a closing null.
int SplitCommandLine(const char* commandLine, char*** args);
void FreeArguments(char** args);
