// Start-up, run modes and the fatal-error exit of the rendering code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/view360.h"

namespace {

// An instance that does not answer WM_CLOSE within this time is left
// running, so that a hung viewer cannot block every later start.
constexpr uint32_t kCloseWaitPerInstanceMs = 4000;

bool EndsWithScr(const char* path, size_t n) {
  if (n <= 4) return false;
  const char* tail = path + n - 4;
  return tail[0] == '.' && (tail[1] | 0x20) == 's' && (tail[2] | 0x20) == 'c' &&
         (tail[3] | 0x20) == 'r';
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

}  // namespace

// Only a name ending in ".scr" (more than four characters) is a screen
// saver; then only a lower-case letter after "/" is recognised.
RunMode DecideRunMode(const char* path, const char* commandLine, long* previewHandle) {
  if (!EndsWithScr(path, std::strlen(path))) return RunMode::kProgram;
  const char* line = commandLine ? commandLine : "";
  if (line[0] == '/') {
    if (line[1] == 'c') return RunMode::kConfigure;
    if (line[1] == 'p' && std::sscanf(line, "/p %ld", previewHandle) == 1) return RunMode::kPreview;
    return RunMode::kScreenSaver;
  }
  if (EqualsIgnoringCase(line, "-c") || EqualsIgnoringCase(line, "c")) return RunMode::kConfigure;
  return RunMode::kScreenSaver;
}

int WinMain(void* instance, void* previousInstance, const char* commandLine, int /*showState*/) {
  plat::CloseInstances(WindowClassName(), kCloseWaitPerInstanceMs);

  app = new (std::nothrow) View360();
  if (!plat::GetModulePath(modulePath, sizeof modulePath)) modulePath[0] = 0;
  if (!app) return -1;

  plat::Window preview = nullptr;
  long handle = 0;
  switch (DecideRunMode(modulePath, commandLine, &handle)) {
    case RunMode::kConfigure:
      return 0;
    case RunMode::kPreview:
      preview = plat::WindowFromHandleValue(handle);
      if (!preview) {
        std::fprintf(stderr, "Vorit: the preview window %ld (0x%lx) does not exist\n", handle,
                     static_cast<unsigned long>(handle));
        delete app;
        app = nullptr;
        return 1;
      }
      app->fullScreen = false;
      app->screenSaver = true;
      break;
    case RunMode::kScreenSaver:
      app->screenSaver = true;
      break;
    case RunMode::kProgram:
      break;
  }

  if (app->Init(instance, previousInstance, preview) == -1) {
    // Their decoding threads end before the process does.
    app->DropPanoramaAhead();
    app->DropInterfaceImagesAhead();
    return -1;
  }
  app->Run();

  // A fatal rendering error posts the quit value -1; the process must not
  // then end as a success.
  int exitCode = quitValue;
  delete app;
  app = nullptr;
  return exitCode;
}

void ComposeRenderErrorText(rnd::HRESULT code, char text[257]) {
  if (code == rnd::kNoDirect3DDevice) {
    std::snprintf(text, 257, "%s",
                  "D3DXERR_NODIRECT3DDEVICEAVAILABLE\n\nNo suitable 3D device found.  Try "
                  "enabling the reference rasterizer.");
  } else {
    rnd::D3DXGetErrorString(code, 256, text);
    text[256] = 0;
  }
}

void FatalRenderError(rnd::HRESULT code, const char* step) {
  char text[257];
  ComposeRenderErrorText(code, text);
  std::fprintf(stderr, "%s: %s\n", step, text);
  // Released first: a message box must not wait behind a full-screen
  // context, nor let its own message loop reach a viewer still marked ready.
  if (app) app->ReleaseD3DX();
  plat::ReportFatalError(text, WindowClassName());
  plat::PostQuitMessage(-1);
}
