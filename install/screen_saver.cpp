// Save as screen saver: the place copy, the viewer without its panorama as
// screen saver and places browser, and the hand-over to the settings.
#include "install/screen_saver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/payload.h"
#include "install/places_folder.h"
#include "platform/system.h"

bool firstSave = true;
SaveNotes saveNotes;

namespace {

constexpr size_t kCopyBlock = 8192;
constexpr size_t kSearchBlock = 4096;
constexpr size_t kMarkerLength = 16;  // eight letters, eight digits
constexpr uint32_t kMaxItems = 1000;
constexpr size_t kNameField = 260;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A viewer written beside its destination and put in its place only once
// it is complete, so that a failed copy never leaves half a file where a
// good one was (or where a place would later show as damaged).
class PendingFile {
 public:
  explicit PendingFile(const char* destination)
      : destination_(destination), temporary_(std::string(destination) + ".part") {
    file_.reset(plat::OpenFile(temporary_.c_str(), "wb"));
  }
  ~PendingFile() {
    if (!committed_) {
      file_.reset();
      std::remove(temporary_.c_str());
    }
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  FILE* get() const { return file_.get(); }
  bool Commit() {
    FILE* file = file_.release();
    if (!file) return false;
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    if (std::fclose(file) != 0 || !written || !plat::MarkExecutable(temporary_.c_str()))
      return false;
    committed_ = plat::ReplaceFile(temporary_.c_str(), destination_.c_str());
    return committed_;
  }

 private:
  std::string destination_, temporary_;
  File file_;
  bool committed_ = false;
};

bool CopyBytes(FILE* from, FILE* to, uint64_t count) {
  char block[kCopyBlock];
  while (count > 0) {
    const size_t want = count < kCopyBlock ? static_cast<size_t>(count) : kCopyBlock;
    if (std::fread(block, 1, want, from) != want) return false;
    if (std::fwrite(block, 1, want, to) != want) return false;
    count -= want;
  }
  return true;
}

bool CopyAll(FILE* from, FILE* to) {
  char block[kCopyBlock];
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, from);
    if (n == 0) return !std::ferror(from);
    if (std::fwrite(block, 1, n, to) != n) return false;
  }
}

// The payload offset P written into the marker at window[at], or -1 when
// the sixteen bytes there are not a marker with its eight digits.
int64_t MarkerValue(const uint8_t* window, const char* letters) {
  if (std::memcmp(window, letters, 8) != 0) return -1;
  int64_t value = 0;
  for (size_t i = 8; i < kMarkerLength; ++i) {
    if (window[i] < '0' || window[i] > '9') return -1;
    value = value * 10 + (window[i] - '0');
  }
  return value;
}

// The source's payload offset from the first marker in it, read in blocks
// of 4096 bytes through a window of two blocks, so that a marker cut by a
// block boundary is found in the next pass. -1 when there is none, or the
// offset it names lies before the marker's end.
int64_t FindPayloadOffset(FILE* source) {
  const char* letters = PayloadMarkerPattern();
  uint8_t window[2 * kSearchBlock] = {};
  int64_t blockStart = 0;  // file offset of the window's second half
  for (;;) {
    std::memmove(window, window + kSearchBlock, kSearchBlock);
    const size_t n = std::fread(window + kSearchBlock, 1, kSearchBlock, source);
    if (n == 0) return -1;
    for (size_t at = kSearchBlock - kMarkerLength - 1; at + kMarkerLength <= kSearchBlock + n;
         ++at) {
      const int64_t value = MarkerValue(window + at, letters);
      if (value < 0) continue;
      const int64_t markerEnd = blockStart - int64_t(kSearchBlock) + int64_t(at + kMarkerLength);
      return value >= markerEnd ? value : -1;
    }
    blockStart += int64_t(n);
  }
}

uint32_t LittleEndian(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

void PutLittleEndian(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

// The directory at the source's position, written without its last entry,
// then the bodies of all items but the last.
bool CopyDirectoryWithoutLast(FILE* source, FILE* destination) {
  uint8_t countBytes[4];
  if (std::fread(countBytes, 1, 4, source) != 4) return false;
  const uint32_t count = LittleEndian(countBytes);
  if (count < 1 || count > kMaxItems) return false;
  std::vector<uint8_t> sizes(size_t(count) * 4);
  std::vector<uint8_t> names(size_t(count) * kNameField);
  if (std::fread(sizes.data(), 1, sizes.size(), source) != sizes.size()) return false;
  if (std::fread(names.data(), 1, names.size(), source) != names.size()) return false;
  const uint32_t kept = count - 1;
  uint64_t bodies = 0;
  for (uint32_t i = 0; i < kept; ++i) bodies += LittleEndian(&sizes[size_t(i) * 4]);
  PutLittleEndian(kept, countBytes);
  return std::fwrite(countBytes, 1, 4, destination) == 4 &&
         std::fwrite(sizes.data(), 1, size_t(kept) * 4, destination) == size_t(kept) * 4 &&
         std::fwrite(names.data(), 1, size_t(kept) * kNameField, destination) ==
             size_t(kept) * kNameField &&
         CopyBytes(source, destination, bodies);
}

std::string Joined(const char* folder, const char* name) {
  return std::string(folder) + plat::kPathSeparator + name;
}

bool Exists(const std::string& path) { return plat::KindOfPath(path.c_str()) == plat::PathKind::kFile; }

}  // namespace

const char* InstallName() { return WindowClassName(); }

bool CopyWithoutLastItem(const char* source, const char* destination, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  File from(plat::OpenFile(source, "rb"));
  if (!from) {
    *why = std::string(source) + ": " + plat::LastErrorText();
    return false;
  }
  const int64_t payloadOffset = FindPayloadOffset(from.get());
  if (payloadOffset < 0 || std::fseek(from.get(), 0, SEEK_SET) != 0) {
    *why = std::string(source) + ": no readable payload";
    return false;
  }
  PendingFile to(destination);
  if (!to.get()) {
    *why = plat::LastErrorText();
    return false;
  }
  if (!CopyBytes(from.get(), to.get(), uint64_t(payloadOffset)) ||
      !CopyDirectoryWithoutLast(from.get(), to.get())) {
    *why = std::ferror(from.get()) || std::feof(from.get()) ? std::string(source) + ": cut short"
                                                            : plat::LastErrorText();
    return false;
  }
  if (!to.Commit()) {
    *why = plat::LastErrorText();
    return false;
  }
  return true;
}

namespace {

void Note(std::string* lines, const std::string& line) { *lines += line + "\n"; }

// The place copy of source at destination, whole or not at all; false with
// the reason noted.
bool CopyPlace(const char* source, const char* destination, const std::string& folderProblem) {
  if (!source[0]) {
    Note(&saveNotes.failed, "What is shown is no viewer file (\".exe\") to save");
    return false;
  }
  File from(plat::OpenFile(source, "rb"));
  if (!from) {
    Note(&saveNotes.failed, std::string(source) + ": " + plat::LastErrorText());
    return false;
  }
  PendingFile to(destination);
  if (!to.get()) {
    Note(&saveNotes.failed, folderProblem.empty()
                                ? std::string(destination) + ": " + plat::LastErrorText()
                                : folderProblem);
    return false;
  }
  if (!CopyAll(from.get(), to.get())) {
    const std::string why = std::ferror(from.get())
                                ? std::string("reading ") + source + " failed"
                                : plat::LastErrorText();
    Note(&saveNotes.failed, std::string(destination) + ": " + why);
    return false;
  }
  if (!to.Commit()) {
    Note(&saveNotes.failed, std::string(destination) + ": " + plat::LastErrorText());
    return false;
  }
  return true;
}

// A copy without the panorama (the screen saver or the browser), noted as
// made or not.
bool MakeViewerWithoutPanorama(const char* what, const char* place, const std::string& path) {
  std::string why;
  if (!CopyWithoutLastItem(place, path.c_str(), &why)) {
    Note(&saveNotes.failed, std::string(what) + " " + path + ": " + why);
    return false;
  }
  Note(&saveNotes.saved, std::string(what) + ": " + path);
  return true;
}

}  // namespace

int InstallCopy(const char* source, bool makeScreenSaver) {
  char system[260], destination[260];
  std::string folderProblem;
  if (!PlacesPath(source, system, destination, &folderProblem)) {
    Note(&saveNotes.failed, "The places folder: " +
                                (folderProblem.empty() ? std::string("no folder to keep it in")
                                                       : folderProblem));
    return -1;
  }
  if (std::strcmp(source, destination) == 0) return 0;  // running from the places folder
  if (!CopyPlace(source, destination, folderProblem)) return -1;
  Note(&saveNotes.saved, std::string("The panorama: ") + destination);
  if (!firstSave || !makeScreenSaver) return 0;

  const std::string screenSaver = Joined(system, (std::string(InstallName()) + ".scr").c_str());
  if (screenSaver != destination) MakeViewerWithoutPanorama("The screen saver", destination, screenSaver);
  // Registered only when it exists: a failed first copy registers nothing.
  if (Exists(screenSaver)) {
    std::string problem;
    plat::RegisterScreenSaver(InstallName(), screenSaver.c_str(), &problem);
    saveNotes.failed += problem;
  }

  const std::string browser =
      Joined(Joined(system, "voritler").c_str(), (std::string(InstallName()) + ".exe").c_str());
  if (browser != destination) {
    MakeViewerWithoutPanorama("The places browser", destination, browser);
    if (Exists(browser)) {
      std::string written, problem;
      CreateDesktopShortcut(browser.c_str(), system, &written, &problem);
      if (!written.empty()) Note(&saveNotes.saved, "The desktop shortcut: " + written);
      saveNotes.failed += problem;
    }
  }
  firstSave = false;
  return 0;
}

namespace {

void ShowSaveNotes() {
  std::string text;
  if (!saveNotes.saved.empty()) text += "Saved:\n" + saveNotes.saved + "\n";
  text += "Could not be done:\n" + saveNotes.failed;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  plat::MessageBox(text.c_str(), InstallName());
  saveNotes.failed.clear();
}

}  // namespace

void OpenScreenSaverSettings() {
  if (!saveNotes.failed.empty()) ShowSaveNotes();
  std::string problem;
  plat::StartScreenSaverSettings(&problem);
  Note(&saveNotes.failed, problem);
  ShowSaveNotes();
  saveNotes.saved.clear();
}

namespace {

bool EndsWithExe(const char* path) {
  const size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* tail = path + n - 4;
  return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' &&
         (tail[3] | 0x20) == 'e';
}

}  // namespace

int View360::SaveCurrentPlace(bool openSettings, bool isThisExecutable) {
  plat::SetCursorShape(plat::kPointerWait);
  if (!cursorShown) {
    cursorShown = true;
    plat::ShowCursor(true);
  }
  const char* source = HasPayload() && EndsWithExe(currentFile) ? currentFile : "";
  if (InstallCopy(source, isThisExecutable) == -1) {
    ReleaseD3DX();
    if (window) plat::HideWindow(window);
    std::string text = std::string(source) + " - Error - Unable to copy.\n\nHata - kopyalanamadı.";
    std::string why = saveNotes.failed;
    while (!why.empty() && why.back() == '\n') why.pop_back();
    text += "\n\n" + why;
    plat::MessageBox(text.c_str(), WindowClassName());
    saveNotes = SaveNotes();
    return -1;
  }
  if (openSettings) OpenScreenSaverSettings();
  return 0;
}
