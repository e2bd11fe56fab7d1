// build, list and extract: the payload container of a viewer.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "content/interface_images.h"
#include "content/scramble.h"
#include "tools/pack/commands.h"
#include "tools/pack/container.h"
#include "tools/pack/files.h"
#include "tools/pack/images.h"
#include "tools/pack/panorama_reader.h"
#include "tools/pack/tour_folder.h"
#include "content/tour.h"

namespace {

// The item's name is the part after "NAME=", else the file name of the path.
void SplitItemArgument(const std::string& argument, std::string* name, std::string* path) {
  // The first equals sign divides, so the path may contain more of them: "a.pan=x=y.pan" stores
  // the file "x=y.pan" as "a.pan". A path that itself holds one therefore needs an explicit name
  // in front.
  size_t equals = argument.find('=');
  if (equals != std::string::npos) {
    *name = argument.substr(0, equals);
    *path = argument.substr(equals + 1);
    return;
  }
  size_t slash = argument.find_last_of("/\\");
  *name = slash == std::string::npos ? argument : argument.substr(slash + 1);
  *path = argument;
}

bool CheckItemNames(const std::vector<PackItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& name = items[i].name;
    const char* problem = nullptr;
    if (name.empty()) problem = "empty item name";
    else if (name.size() > kMaxNameLength) problem = "item name longer than 259 characters";
    else if (name.find('\0') != std::string::npos) problem = "item name with a zero byte";
    // Comparing with earlier items only is enough to find every pair, and an earlier problem with
    // the name skips the search.
    for (size_t j = 0; j < i && !problem; ++j)
      if (items[j].name == name) problem = "item name given twice";
    if (problem) {
      Fail("build: %s: %s", problem, name.c_str());
      return false;
    }
  }
  return true;
}

bool IsPanorama(const PackItem& item) { return item.name.find(".360") != std::string::npos; }

// A ".360" file as the panorama command writes it is stored scrambled, the
// way the viewer reads loose panorama files; the container wants it plain.
void UnscramblePanoramaFile(PackItem* item) {
  // The plain first bytes are scrambled here and compared with the file as it is. A panorama that
  // is already plain does not match and stays untouched. This relies on the first four scrambled
  // bytes being the same whatever the body's length.
  uint8_t magic[4] = {0x33, 0x36, 0x30, 0xB0};
  scramble::ScrambleBody(magic, sizeof magic);
  if (item->body.size() >= 4 && std::memcmp(item->body.data(), magic, 4) == 0)
    scramble::DescrambleBody(item->body.data(), item->body.size());
}

// The viewer's place trailer is the last 12 bytes of its file, so the
// panorama item, which ends with it, must come last.
bool PutPanoramaLast(std::vector<PackItem>* items) {
  // The stable partition keeps the other items in the order they were given. The returned position
  // is the first panorama, or the end when there is none.
  auto panorama = std::stable_partition(items->begin(), items->end(),
                                        [](const PackItem& item) { return !IsPanorama(item); });
  if (items->end() - panorama > 1) {
    Fail("build: two panorama items (%s and %s); a viewer carries one", panorama->name.c_str(),
         (panorama + 1)->name.c_str());
    return false;
  }
  // A viewer without a panorama is allowed, for instance one that carries only a tour.
  if (panorama == items->end()) return true;
  // ParseItem reads the plain form, and AppendContainer will scramble the body again, so a file
  // left scrambled here would end up scrambled twice.
  UnscramblePanoramaFile(&*panorama);
  PanoramaItem parsed;
  std::string error;
  if (ParseItem(panorama->body, &parsed, &error)) return true;
  Fail("build: %s is not a panorama item: %s", panorama->name.c_str(), error.c_str());
  return false;
}

bool IsTour(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".pan") == 0;
}

// A tour the viewer would read no link from, or a line that begins like a
// link (with a quote) but is none, is a mistake to report, not to pack:
// the viewer skips such lines without a word.
bool CheckTour(const PackItem& item) {
  const std::vector<std::string> lines = TourLines(std::string(item.body.begin(), item.body.end()));
  int links = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = int(i) + 1;
    TourLink link;
    // The length is tested before parsing, and strictly, which leaves room for a terminating zero
    // within kTourLineSize.
    if (line.size() < size_t(kTourLineSize) && ParseTourLine(line.c_str(), &link)) {
      ++links;
    } else if (!line.empty() && line[0] == '"') {
      Fail("build: %s: line %d is no tour line (\"from\" yaw pitch fov \"to\" yaw pitch fov)",
           item.name.c_str(), number);
      return false;
    }
  }
  // Lines that are empty or start with something other than a quote were passed over, so a file
  // made only of those arrives here with no links.
  if (links > 0) return true;
  Fail("build: %s holds no tour line (\"from\" yaw pitch fov \"to\" yaw pitch fov)",
       item.name.c_str());
  return false;
}

// Without any interface image of its own the viewer would stop at start-up,
// so the built-in pictures go along.
bool AddInterfaceImages(std::vector<PackItem>* items) {
  struct Image {
    const char* name;
    int id;
  } const images[] = {{"ui.jpg", kSpriteSheet},
                      {"ui_mask.jpg", kSpriteSheetMask},
                      {"ui_keyboard.jpg", kKeyboardPicture},
                      {"ui_keyboard_mask.jpg", kKeyboardPictureMask}};
  // One picture of the user's own, under any of the four names, is enough to leave out the whole
  // built-in set.
  for (const PackItem& item : *items)
    for (const Image& image : images)
      if (item.name == image.name) return true;
  // Counted before anything is added: 996 items still take the four pictures, 997 do not.
  if (items->size() + std::size(images) > kMaxItems) {
    Fail("build: no room for the %zu interface images beside %zu items; give them as items",
         std::size(images), items->size());
    return false;
  }
  // These names are among those ItemIsScrambled knows, so the pictures go in plain and
  // AppendContainer scrambles them.
  for (const Image& image : images) {
    const InterfacePicture picture = BuiltInInterfacePicture(image.id);
    items->push_back({image.name, {picture.jpeg, picture.jpeg + picture.size}});
  }
  return true;
}

// Reads the file and its directory for list and extract, reporting any failure itself, so callers
// only return 1. Entry offsets refer to the bytes left in file, which must be kept as long as they
// are used.
bool LoadContainer(const char* path, std::vector<uint8_t>* file,
                   std::vector<ContainerEntry>* entries) {
  if (!ReadWholeFile(path, file)) return false;
  std::string error;
  if (ReadContainer(*file, entries, &error)) return true;
  Fail("%s: %s", path, error.c_str());
  return false;
}

}  // namespace

// Everything is assembled in memory, and the output is written only after all checks have passed.
// Wrong options end through OptionError, other faults with Fail or 1.
int RunBuild(int argc, char** argv) {
  const char* viewerPath = nullptr;
  const char* outPath = nullptr;
  std::vector<std::string> itemArguments;
  for (int i = 0; i < argc; ++i) {
    // An option in last place has no value and falls through to the "--" branch, which reports it
    // as incomplete.
    if (std::strcmp(argv[i], "--viewer") == 0 && i + 1 < argc) {
      viewerPath = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      outPath = argv[++i];
    } else if (std::strncmp(argv[i], "--", 2) == 0) {
      return OptionError("build: unknown or incomplete option %s", argv[i]);
    } else {
      itemArguments.push_back(argv[i]);
    }
  }
  if (!viewerPath || !outPath) return OptionError("build: --viewer and --out are required");
  if (itemArguments.size() > kMaxItems)
    return Fail("build: %zu items, at most %zu fit a payload", itemArguments.size(), kMaxItems);

  // Items and paths share their index, which later ties an error message to the file it came from.
  std::vector<PackItem> items(itemArguments.size());
  std::vector<std::string> paths(itemArguments.size());
  for (size_t i = 0; i < items.size(); ++i) SplitItemArgument(itemArguments[i], &items[i].name, &paths[i]);
  // Names are checked before any file is read, so a duplicate costs no loading.
  if (!CheckItemNames(items)) return 1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!ReadWholeFile(paths[i], &items[i].body)) return 1;
    // The directory has 32 bits for each size, and a longer body would be cut to its low bits
    // there.
    if (items[i].body.size() > UINT32_MAX) return Fail("%s: longer than 4 GiB", paths[i].c_str());
  }
  for (const PackItem& item : items)
    if (IsTour(item.name) && !CheckTour(item)) return 1;
  // The order matters: the interface images are added at the end of the list, and only afterwards
  // can the panorama be moved behind them.
  if (!AddInterfaceImages(&items) || !PutPanoramaLast(&items)) return 1;

  std::vector<uint8_t> image;
  if (!ReadWholeFile(viewerPath, &image)) return 1;
  int64_t markerPos = FindMarker(image);
  if (markerPos < 0 || uint64_t(markerPos) + kMarkerLength > image.size())
    return Fail("%s: no payload marker", viewerPath);
  static const char kNoPayload[] = "00000000";
  // Digits other than zeros name an existing payload. Appending to such a viewer would redirect
  // the marker and leave the old payload as dead bytes in the middle.
  if (std::memcmp(&image[markerPos + kMarkerLength - 8], kNoPayload, 8) != 0)
    return Fail("%s: already carries a payload (marker %.16s)", viewerPath,
                reinterpret_cast<const char*>(&image[markerPos]));
  std::string error;
  if (!AppendContainer(&image, size_t(markerPos), items, &error))
    return Fail("%s: %s", viewerPath, error.c_str());
  // Mode 0777 asks for an executable file, since the result is still a program; extract asks for
  // 0666.
  return WriteFileReplacing(outPath, image, 0777) ? 0 : 1;
}

int RunList(int argc, char** argv) {
  if (argc != 1) return OptionError("list: wants one FILE, got %d arguments", argc);
  std::vector<uint8_t> file;
  std::vector<ContainerEntry> entries;
  if (!LoadContainer(argv[0], &file, &entries)) return 1;
  // One line per item, separated by tabs: index, name, body size and offset in the file. The size
  // is that of the stored body, which scrambling does not change.
  for (size_t i = 0; i < entries.size(); ++i)
    std::printf("%zu\t%s\t%" PRIu32 "\t%" PRIu64 "\n", i, entries[i].name.c_str(), entries[i].size,
                entries[i].offset);
  return 0;
}

int RunExtract(int argc, char** argv) {
  if (argc != 3) return OptionError("extract: wants FILE NAME OUT, got %d arguments", argc);
  std::vector<uint8_t> file;
  std::vector<ContainerEntry> entries;
  if (!LoadContainer(argv[0], &file, &entries)) return 1;
  for (const ContainerEntry& entry : entries) {
    if (entry.name != argv[1]) continue;
    // The range needs no check of its own: ReadContainer accepts a file only when the sizes add up
    // exactly to its length.
    std::vector<uint8_t> body(file.begin() + entry.offset, file.begin() + entry.offset + entry.size);
    // Undoes what AppendContainer did, so the file written is plain. Build accepts a panorama in
    // this form too, since UnscramblePanoramaFile changes only scrambled ones.
    if (ItemIsScrambled(entry.name)) scramble::DescrambleBody(body.data(), body.size());
    return WriteFileReplacing(argv[2], body, 0666) ? 0 : 1;
  }
  return Fail("%s: no item named %s", argv[0], argv[1]);
}
