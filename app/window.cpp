// The main window, content selection and the message loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/view360.h"
#include "content/payload.h"
#include "imaging/photo.h"

namespace {

constexpr int kIconResource = 101;

// Copies at most 259 characters, as the 260-character fields hold.
void CopyName(char* destination, const char* source) {
  std::snprintf(destination, 260, "%s", source);
}

// One pass over the command line: counts the arguments and their
// characters and, when out is given, copies each (with its terminator) to
// text and its address to out.
int ScanArguments(const char* line, size_t* characters, char** out, char* text) {
  int count = 0;
  *characters = 0;
  const char* p = line;
  for (;;) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* start;
    size_t length;
    if (*p == '"') {
      const char* close = std::strchr(p + 1, '"');
      if (close) {
        start = p + 1;
        length = static_cast<size_t>(close - start);
        p = close + 1;
      } else {  // no closing quote: the rest, the opening quote included
        start = p;
        length = std::strlen(p);
        p += length;
      }
    } else {
      start = p;
      while (*p && *p != ' ') ++p;
      length = static_cast<size_t>(p - start);
    }
    if (out) {
      out[count] = text + *characters;
      std::memcpy(out[count], start, length);
      out[count][length] = 0;
    }
    *characters += length + 1;
    ++count;
  }
  return count;
}

// A picture named on the command line is shown only when it is a
// panorama: anything else would be stretched round the sphere. The
// process ends before any window opens, with the reason in a message box.
void RefuseUnlessPanorama(const char* path) {
  char reason[512];
  if (CheckPhoto(path, reason, sizeof reason)) return;
  // The message box does not wrap its lines: they are kept short.
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\' || *c == ':') name = c + 1;
  char text[1024];
  std::snprintf(text, sizeof text, "%s cannot be opened:\n%s", name, reason);
  plat::MessageBox(text, WindowClassName());
  plat::ExitProcess(1);
}

}  // namespace

// The pointers, the closing empty (null) entry and the texts live in one block.
int SplitCommandLine(const char* commandLine, char*** args) {
  size_t characters = 0;
  int count = ScanArguments(commandLine, &characters, nullptr, nullptr);
  size_t pointers = (static_cast<size_t>(count) + 1) * sizeof(char*);
  char** list = static_cast<char**>(std::malloc(pointers + characters));
  *args = list;
  if (!list) return 0;
  ScanArguments(commandLine, &characters, list, reinterpret_cast<char*>(list) + pointers);
  list[count] = nullptr;
  return count;
}

void FreeArguments(char** args) { std::free(args); }

int View360::Init(void* instance, void* previousInstance, plat::Window preview) {
  if (!currentFile[0]) SelectContent(preview);
  // The tiles decode while the window and the context are made.
  if (currentFile[0]) ReadPanoramaAhead(currentFile, panoramaOffset);

  if (!previousInstance) {
    if (!plat::RegisterWindowClass(WindowClassName(), WindowProc, kIconResource)) return -1;
    registeredInstance = instance;
  }

  if (preview) {
    plat::GetWindowRect(preview, &windowRect);
  } else {
    windowRect = plat::GetDesktopRect();
  }
  desktopRect = windowRect;

  window = plat::CreatePopupWindow(WindowClassName(), WindowClassName(), windowRect, preview,
                                   true);
  if (preview) {
    if (!cursorShown) {
      plat::ShowCursor(true);
      cursorShown = true;
    }
    window = preview;
  } else if (cursorShown) {
    plat::ShowCursor(false);
    cursorShown = false;
  }
  if (!window) return -1;

  plat::UpdateWindow(window);
  plat::ShowWindow(window);
  plat::GetWindowRect(window, &windowRect);

  if (InitD3DX() < 0) return -1;

  plat::GetWindowRect(window, &windowRect);
  previewParent = preview;
  return 0;
}

void View360::SelectContent(plat::Window preview) {
  if (HasPayload()) {
    panoramaOffset = ScanPayload(panoramaItem);
    CopyName(currentFile, panoramaItem);
    if (currentFile[0]) {
      CopyName(currentFile, modulePath);
      return;
    }
    // No panorama of its own: the places are shown.
    if (screenSaver && preview) {
      plat::GetWindowRect(preview, &windowRect);
      if (windowRect.right - windowRect.left < 256) textureSize = 128;
      slideInterval = 5;
    } else if (screenSaver) {
      slideInterval = 300;
    } else {
      showThumbnails = true;
    }
    NextPlace();
    return;
  }
  char** args = nullptr;
  int count = SplitCommandLine(plat::GetCommandLine(), &args);
  if (count > 1) {
    CopyName(currentFile, args[1]);
    panoramaOffset = 0;
  }
  FreeArguments(args);
  if (IsPhotoFile(currentFile)) RefuseUnlessPanorama(currentFile);
}

bool View360::PumpMessages() {
  if (quitReceived) return false;
  // Peeking first and then taking the messages one by one ends in the same
  // place: at the quit message, whose value becomes the exit code.
  plat::Message message;
  for (;;) {
    if (!plat::PeekMessage(&message, true)) return true;
    if (message.message == plat::kWmQuit) break;
    plat::TranslateAndDispatch(message);
  }
  quitValue = static_cast<int>(static_cast<intptr_t>(message.wParam));
  quitReceived = true;
  return false;
}

void View360::Run() {
  while (PumpMessages()) {
    if (d3dXReady) {
      if (RenderFrame() < 0) d3dXReady = false;
    } else {
      plat::WaitMessage();
    }
  }
  if (!cursorShown) {
    plat::ShowCursor(true);
    cursorShown = true;
  }
}
