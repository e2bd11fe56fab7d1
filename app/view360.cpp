/*
 * Holds the process-wide values and sets up and tears down the viewer object. The constructor
 * gives the plain fields their defaults, creates no window or rendering object, and ends by making
 * the reset start view the current one. WinMain then adjusts the run-mode flags before it calls
 * Init. The destructor ends the decoding threads first, then gives up the tour links, the
 * rendering objects, the window class and the lists.
 */
#include "app/view360.h"

#include <cstdlib>
#include <cstring>

View360* app = nullptr;
char modulePath[260] = {};
char keyBuffer[4] = {};
bool advancedUnlocked = false;
bool ignoreFirstMove = true;
uint16_t lastMouseX = 0, lastMouseY = 0;
bool previewSeenVisible = false;
int quitValue = 0;

// The empty first character marks the name as not yet built; later calls return the same buffer.
// The fixed parts take 13 characters and the terminator one, which leaves 18 bytes for the degree
// sign.
const char* WindowClassName() {
  static char name[32];
  if (!name[0]) {
    std::strcpy(name, "360x180");
    std::strcat(name, plat::kDegreeSign);
    std::strcat(name, " Vorit");
  }
  return name;
}

View360::View360() {
  // viewArea and places are constructed by their own initialisers (unrestricted, empty).
  std::memset(surfaces, 0, sizeof surfaces);
  std::memset(slotTable, 0, sizeof slotTable);
  std::memset(tileTextures, 0, sizeof tileTextures);
  std::memset(tileCorners, 0, sizeof tileCorners);
  std::memset(preparedCorners, 0, sizeof preparedCorners);

  window = nullptr;
  previewParent = nullptr;
  // Must precede minFov, which uses it as an index into the focal-length table.
  maxZoomSteps = 9;
  maxFov = FieldOfView(kFocalLengths[1], 36);
  minFov = FieldOfView(kFocalLengths[maxZoomSteps], 36);

  yaw = pitch = 0;
  yawRate = pitchRate = 0;
  startYaw = startPitch = 0;
  startFov = 83.97442265483211;
  linkYaw = linkPitch = linkFov = 0;
  arrivalFov = 0;
  autoPitchTarget = autoYawTarget = 0;
  rotateMode = 0;
  chosenRotateMode = 7;
  defaultZoomStep = 2;
  zoomStep = 2;
  autoMinFov = 45;
  autoMaxFov = 90;
  fovTarget = 0;
  fov = 83.97442265483211;
  aspect = 0;
  transitionTime = 0;
  // The float constants are widened, so the stored value is about 0.200000003, not the double 0.2.
  linkZoomTime = static_cast<double>(0.2f);
  fadeTime = static_cast<double>(0.4f);
  maxFrameStep = 0.05;

  cursorShown = true;
  autoReverse = false;
  newAutoTargets = true;
  autoRotateOff = false;
  lastMouseMoveTick = 0;
  idleSinceTick = 0;
  autoRotateDelay = 5000;
  plateMoveTick = 0;
  plateMoveInterval = 10000;
  progressTick = 0;
  doneIconTime = 3000;
  cursorHideDelay = 1000;
  zoomShownTick = 0;
  zoomShowTime = 2000;

  samplerFilter = 2;
  anisotropyDegree = 2;
  textureFormat = 4;
  tileTextureSize = 0;
  tileImageSize = 0;
  tileBorder = 0;
  loadPercent = 0;
  tileCount = 0;
  surfaceCount = 0;
  firstTilesCount = 0;

  surfaceDithering = true;
  screenDithering = true;
  showFrameRate = false;
  showHelp = false;
  showExitPicture = false;
  showThumbnails = false;
  showDebugInfo = false;
  cpuTransform = true;
  useMipmaps = true;
  firstTilesOnly = false;

  cursorOffsetX = cursorOffsetY = 0;
  tourLinks = nullptr;
  tourLinkCount = 0;
  lastFrameTime = 0;
  frameStep = 0.05;
  rateWindowStart = 0;
  slideInterval = 0;
  lastSlideTime = 0;
  gameInertia = 0.5;
  rateFrames = 0;
  frameRate = 0;
  verticalSync = false;
  std::memset(uiWidth, 0, sizeof uiWidth);
  uiScale = 1;
  // A loop, because memset fills bytes and could not store the integer 1.
  for (int32_t& scale : uiPictureScale) scale = 1;
  std::memset(uiHeight, 0, sizeof uiHeight);
  std::memset(uiTextures, 0, sizeof uiTextures);
  std::memset(projectionMatrix, 0, sizeof projectionMatrix);
  std::memset(worldMatrix, 0, sizeof worldMatrix);
  quitReceived = false;
  fullScreen = true;
  bitsPerPixel = 16;
  panoramaItem[0] = 0;
  currentFile[0] = 0;
  panoramaOffset = 0;
  screenSaver = false;
  textureSize = 0;
  registeredInstance = nullptr;
  deviceCount = 0;
  deviceIndex = -1;
  deviceList = nullptr;
  std::memset(&currentDevice, 0, sizeof currentDevice);
  std::memset(&deviceCaps, 0, sizeof deviceCaps);
  device = nullptr;
  direct3D = nullptr;
  directDraw = nullptr;
  context = nullptr;
  std::memset(&viewport, 0, sizeof viewport);
  d3dXReady = false;
  windowRect = {0, 0, 0, 0};
  desktopRect = {0, 0, 0, 0};

  randomState = plat::GetTickCount();

  // Needs defaultZoomStep and replaces the start values set above; autoFovTarget gets its first
  // value here.
  ResetStartView();
  yaw = startYaw;
  pitch = startPitch;
  fov = startFov;
  autoFovTarget = startFov;

  // Keeps the frequency positive even when the query fails or reports zero.
  if (!plat::QueryPerformanceFrequency(&counterFrequency) || counterFrequency <= 0)
    counterFrequency = 1000;
}

// Changes the start view and zoomStep but not the current yaw, pitch and fov, which the caller
// copies over. Step numbers lie one below their table entry: default step 2 reads entry 3.
void View360::ResetStartView() {
  startYaw = 0;
  startPitch = 0;
  zoomStep = defaultZoomStep;
  startFov = FieldOfView(kFocalLengths[defaultZoomStep + 1], 36);
}

// The shutdown sequence.
View360::~View360() {
  DropPanoramaAhead();
  DropInterfaceImagesAhead();
  // The links must come from malloc or realloc, unlike deviceList, which needs new[].
  std::free(tourLinks);
  tourLinks = nullptr;
  tourLinkCount = 0;
  // After a fatal error FatalRenderError has already called this, so it must tolerate a second
  // call.
  ReleaseD3DX();
  if (registeredInstance) {
    plat::UnregisterWindowClass(WindowClassName());
    registeredInstance = nullptr;
  }
  delete[] deviceList;
  deviceList = nullptr;
  places.Release();
  viewArea.Release();
}
