// The main window, content selection and the message loop.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/view360.h"
#include "content/payload.h"
#include "content/places.h"
#include "content/tour.h"
#include "imaging/panorama_file.h"
#include "imaging/photo.h"
#include "platform/system.h"

namespace {

constexpr int kIconResource = 101;

// Copies at most 259 characters, as the 260-character fields hold.
void CopyName(char* destination, const char* source) {
  std::snprintf(destination, 260, "%s", source);
}

// The closing quote of a quoted argument that opens at open: the first
// quote not followed by another; two quotes in a row stand for one quote
// of the argument. nullptr when the argument is not closed.
const char* ClosingQuote(const char* open) {
  for (const char* p = open + 1; *p; ++p) {
    if (*p != '"') continue;
    if (p[1] != '"') return p;
    ++p;
  }
  return nullptr;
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
    char* copy = out ? text + *characters : nullptr;
    size_t length = 0;
    const char* close = *p == '"' ? ClosingQuote(p) : nullptr;
    if (close) {
      for (const char* c = p + 1; c < close; ++c, ++length) {
        if (copy) copy[length] = *c;
        if (*c == '"') ++c;  // the first of two quotes
      }
      p = close + 1;
    } else {  // a word, or an unclosed quote: the rest, the opening quote included
      const char* start = p;
      if (*p == '"')
        p += std::strlen(p);
      else
        while (*p && *p != ' ') ++p;
      length = static_cast<size_t>(p - start);
      if (copy) std::memcpy(copy, start, length);
    }
    if (out) {
      out[count] = copy;
      copy[length] = 0;
    }
    *characters += length + 1;
    ++count;
  }
  return count;
}

// The first link of the tour at path, or false when it holds none.
bool FirstTourLink(const char* path, TourLink* first) {
  FILE* file = plat::OpenFile(path, "r");
  if (!file) return false;
  TourLink* links = nullptr;
  int32_t count = 0;
  ReadTourLinks(file, -1, &links, &count);
  std::fclose(file);
  if (count > 0) *first = links[0];
  std::free(links);
  return count > 0;
}

// A tour opens at its first area: the tour needs a link, and that area a
// whole panorama where the viewer will look for it.
bool CheckTour(const char* path, char* reason, size_t size) {
  TourLink first;
  if (!FirstTourLink(path, &first)) {
    std::snprintf(reason, size,
                  "it holds no tour line\n(\"from\" yaw pitch fov \"to\" yaw pitch fov).");
    return false;
  }
  Destination destination;
  if (!FindDestination(path, first.fromName, &destination)) {
    std::snprintf(destination.file, sizeof destination.file, "%s", first.fromName);
    destination.offset = 0;
    if (plat::KindOfPath(destination.file) == plat::PathKind::kMissing) {
      std::snprintf(reason, size,
                    "its first area \"%s\" has no panorama beside it\n(%s.360 or 360_%s.exe).",
                    first.fromName, first.fromName, first.fromName);
      return false;
    }
  }
  char why[512];
  if (CheckPanoramaFile(destination.file, destination.offset, why, sizeof why)) return true;
  std::snprintf(reason, size, "its first area's panorama %s:\n%s", destination.file, why);
  return false;
}

// Whether the file named on the command line holds something to show;
// false with the reason. Damage that only decoding finds (a broken tile)
// is left to the load, which shows what it can.
bool CheckNamedFile(const char* path, char* reason, size_t size) {
  if (plat::KindOfPath(path) == plat::PathKind::kFolder) {
    std::snprintf(reason, size, "it is a folder, not a file.");
    return false;
  }
  FILE* file = plat::OpenFile(path, "rb");
  if (!file) {
    std::snprintf(reason, size, "%s.", std::strerror(errno));
    return false;
  }
  const bool empty = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0;
  std::fclose(file);
  if (empty) {
    std::snprintf(reason, size, "it is empty.");
    return false;
  }
  if (IsPhotoFile(path)) return CheckPhoto(path, reason, size);
  if (std::strlen(path) >= 5 && EndsWithIgnoringCase(path, ".pan"))
    return CheckTour(path, reason, size);
  if (EndsWithIgnoringCase(path, ".360")) return CheckPanoramaFile(path, 0, reason, size);
  std::snprintf(reason, size,
                "it is neither a panorama (\".360\"), a tour (\".pan\")\nnor a photo (JPEG or PNG).");
  return false;
}

// A file named on the command line that cannot be opened or holds no
// panorama ends the process before any window opens, with a message that
// names it and says why.
void RefuseUnlessOpenable(const char* path) {
  char reason[1024];
  if (CheckNamedFile(path, reason, sizeof reason)) return;
  // The message box does not wrap its lines: they are kept short.
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if ((*c == '/' || *c == '\\' || *c == ':') && c[1]) name = c + 1;
  char text[1400];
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
  // The tiles and the interface images decode while the window and the
  // context are made.
  if (currentFile[0]) ReadPanoramaAhead(currentFile, panoramaOffset);
  DecodeInterfaceImagesAhead();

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

void View360::FollowWindowSize() {
  plat::Rect rect;
  if (fullScreen || previewParent || !plat::GetWindowRect(window, &rect)) return;
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  windowRect = rect;
  if (uint32_t(width) == viewport.width && uint32_t(height) == viewport.height) return;
  if (rnd::ResizeContext(context, uint32_t(width), uint32_t(height)) < 0) return;
  const int32_t scale = uiScale;
  AdoptViewport();
  if (uiScale != scale) ReloadInterfaceImages();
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
  // A screen saver's command line holds its run mode, not a file.
  if (currentFile[0] && !screenSaver) RefuseUnlessOpenable(currentFile);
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
