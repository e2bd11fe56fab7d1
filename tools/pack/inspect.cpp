// info and tiles: what a viewer, a ".360" file or a tour folder holds, and
// the tile images of a panorama item as plain JPEG files.
#include <turbojpeg.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/tour.h"
#include "imaging/equirect.h"
#include "imaging/photo.h"
#include "imaging/photo_metadata.h"
#include "platform/system.h"
#include "tools/pack/commands.h"
#include "tools/pack/container.h"
#include "tools/pack/files.h"
#include "tools/pack/panorama_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The -1 stands until a header is read, and SubsamplingName would print it as "other".
struct JpegInfo {
  int width = 0, height = 0, subsampling = -1;
};

// Reads the header without decoding pixels, so damage further on in the image data goes unnoticed.
// An empty range is refused before TurboJPEG sees it.
bool ReadJpegHeader(const uint8_t* data, size_t size, JpegInfo* info) {
  tjhandle decoder = tjInitDecompress();
  int colourspace = 0;
  const bool ok = decoder && size > 0 &&
                  tjDecompressHeader3(decoder, data, size, &info->width, &info->height,
                                      &info->subsampling, &colourspace) == 0;
  if (decoder) tjDestroy(decoder);
  return ok;
}

const char* SubsamplingName(int s) {
  switch (s) {
    case TJSAMP_444: return "4:4:4";
    case TJSAMP_422: return "4:2:2";
    case TJSAMP_420: return "4:2:0";
    case TJSAMP_GRAY: return "grey";
    default: return "other";
  }
}

// rowSpans holds two numbers per row, the first and last allowed column, both inclusive.
void PrintViewArea(const PanoramaItem& p) {
  if (p.unrestricted) {
    std::printf("view area: the whole sphere\n");
    return;
  }
  // A damaged record may hold spans reaching far outside the grid: only the
  // cells inside it count, summed in 64 bits.
  int64_t allowed = 0;
  // Both stay -1 when no row has an allowed cell, and are printed that way.
  int32_t firstRow = -1, lastRow = -1;
  for (int32_t r = 0; r < p.rows; ++r) {
    // In a grid of 10 columns a span of -3 ... 4 is cut to 0 ... 4 and counts 5 cells.
    const int64_t first = std::max<int64_t>(p.rowSpans[2 * r], 0);
    const int64_t last = std::min<int64_t>(p.rowSpans[2 * r + 1], int64_t(p.columns) - 1);
    // A span whose end lies before its start marks a row without cells, as does one wholly outside
    // the grid.
    if (last < first) continue;
    allowed += last - first + 1;
    if (firstRow < 0) firstRow = r;
    lastRow = r;
  }
  std::printf("view area: %d x %d cells, %" PRId64 " allowed (rows with cells: %d ... %d)\n",
              p.columns, p.rows, allowed, firstRow, lastRow);
}

// Prints one file's summary; false with the problem when it is damaged.
bool DescribeFile(const std::string& path, std::string* problem) {
  // The summary is printed while the checks run, so a damaged file still shows everything up to
  // its first problem. The callers take false with an empty problem as a failure that needs no
  // further message.
  Bytes file, item;
  size_t offset = 0;
  std::vector<ContainerEntry> entries;
  // entries stays empty for a plain panorama file; for a viewer it lists the payload, and offset
  // is where the panorama starts in the file.
  if (!FindPanorama(path, &file, &item, &offset, &entries, problem)) return false;
  std::printf("%s: %s, %zu bytes\n", path.c_str(),
              entries.empty() ? "panorama file" : "viewer with a payload", file.size());
  for (size_t i = 0; i < entries.size(); ++i)
    std::printf("  item %zu: %s, %" PRIu32 " bytes at %" PRIu64 "\n", i,
                EscapedText(entries[i].name).c_str(),
                entries[i].size, entries[i].offset);
  // A viewer without a panorama is valid, so this is no failure. RunTiles makes the same test but
  // refuses such a file.
  if (!entries.empty() && offset == 0) {
    std::printf("panorama: none (no item named *.360*)\n");
    return true;
  }
  PanoramaItem p;
  if (!ParseItem(item, &p, problem)) return false;
  std::printf("form: %s, %d tiles, %d textures, border %d, first tiles %d\n",
              p.basic ? "basic" : "extended", p.tileCount, p.textureCount, p.border, p.firstTiles);
  // Printed before its numbers are checked further down, so that a bad table can be seen in the
  // output.
  std::printf("slot table:");
  for (int32_t s : p.slotTable) std::printf(" %d", s);
  std::printf("\n");
  for (size_t i = 0; i < p.tiles.size(); ++i) {
    JpegInfo jpeg;
    // Each pair is a byte range within item, its end exclusive. An empty range is a texture
    // without an image, which is reported and not counted as damage.
    const size_t length = p.tiles[i].second - p.tiles[i].first;
    if (length == 0) {
      std::printf("texture %zu: empty\n", i);
      continue;
    }
    // Here and below the comma expression stores the message in problem and then returns false.
    if (!ReadJpegHeader(&item[p.tiles[i].first], length, &jpeg))
      return *problem = "texture " + std::to_string(i) + " is no readable JPEG image", false;
    std::printf("texture %zu: %d x %d JPEG %s, %zu bytes\n", i, jpeg.width, jpeg.height,
                SubsamplingName(jpeg.subsampling), length);
    if (jpeg.width != jpeg.height)
      return *problem = "texture " + std::to_string(i) + " is not square", false;
  }
  for (int32_t s : p.slotTable)
    if (s < 0 || s >= p.textureCount)
      return *problem = "slot table names texture " + std::to_string(s) + " of " +
                        std::to_string(p.textureCount),
             false;
  PrintViewArea(p);
  // The result is judged by problem, not by the return value: text in it means damage, while a
  // missing trailer shows in hasTrailer and is valid. So problem must come in empty, or old text
  // would be taken for damage.
  ReadTrailer(item, &p, problem);
  if (!problem->empty()) return false;
  if (!p.hasTrailer) {
    std::printf("thumbnail: none; trailer: none (not a place)\n");
    return true;
  }
  // The thumbnail ends right before the last 12 bytes of the item: with 100000 bytes and a
  // thumbnail of 8000 it starts at 91988. The subtraction is unsigned, so the item must be at
  // least that long.
  const size_t thumbnailStart = item.size() - 12 - p.thumbnailLength;
  JpegInfo thumb;
  if (!ReadJpegHeader(&item[thumbnailStart], p.thumbnailLength, &thumb))
    return *problem = "the thumbnail is no readable JPEG image", false;
  std::printf("thumbnail: %d x %d JPEG, %u bytes\n", thumb.width, thumb.height, p.thumbnailLength);
  std::printf("trailer: \"360°\", thumbnail %u, panorama %u bytes from offset %zu\n",
              p.thumbnailLength, p.panoramaLength, offset);
  return true;
}

// The first of the viewer's destination candidates for an area that
// exists in the folder; empty when none does.
std::string LinkDestination(const std::string& folder, const std::string& area) {
  // Both endings are tried for one prefix before the next prefix. For the area "Hall" the third
  // candidate is "360_Hall.exe". The bytes C2 B0 are the degree sign in UTF-8.
  for (const char* prefix : {"360x180\xC2\xB0 ", "360_", "360\xC2\xB0 "})
    for (const char* ending : {"exe", "scr"}) {
      const std::string path = InFolder(folder, prefix + area + "." + ending);
      // Anything that exists under the name counts, whatever its kind.
      if (plat::KindOfPath(path.c_str()) != plat::PathKind::kMissing) return path;
    }
  return "";
}

// A tour folder: every viewer and panorama file in it, and whether each
// link of each tour finds its destination the way the viewer looks for it.
int DescribeFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::string error;
  if (!plat::FolderNames(folder.c_str(), &names, &error))
    return Fail("cannot open the folder %s: %s", folder.c_str(), error.c_str());
  // Sorted so that the report has the same order on every run.
  std::sort(names.begin(), names.end());
  // Counts refused files and links without a destination together. The loop goes on after a
  // problem, so one run reports them all.
  int damaged = 0;
  for (const std::string& name : names) {
    const std::string path = InFolder(folder, name);
    // Subfolders are passed over, not searched.
    if (plat::KindOfPath(path.c_str()) != plat::PathKind::kFile) continue;
    std::string problem;
    if (!DescribeFile(path, &problem)) {
      if (!problem.empty()) std::printf("%s: damaged: %s\n", path.c_str(), problem.c_str());
      ++damaged;
      continue;
    }
    // Its tour, as the viewer reads it from the payload.
    Bytes file;
    std::vector<ContainerEntry> entries;
    std::string error;
    // DescribeFile keeps its bytes to itself, so the file is read again. A file without the
    // marker, such as a plain panorama, carries no tour and is skipped without a message.
    if (!ReadWholeFile(path, &file) || FindMarker(file) < 0 || !ReadContainer(file, &entries, &error)) continue;
    for (const ContainerEntry& e : entries) {
      if (e.name != "360.pan") continue;
      std::string text(file.begin() + e.offset, file.begin() + e.offset + e.size);
      size_t start = 0;
      while (start < text.size()) {
        // The last line may lack a newline: find then returns npos, and min turns it into the end
        // of the text. For "a\nb" the lines end at 1 and 3, and start becomes 4, which ends the
        // loop.
        size_t end = std::min(text.find('\n', start), text.size());
        TourLink link;
        // Lines that do not parse as a link are passed over silently.
        if (ParseTourLine(text.substr(start, end - start).c_str(), &link)) {
          const std::string target = LinkDestination(folder, link.toName);
          std::printf("  link \"%s\" %g %g -> \"%s\": %s\n", EscapedText(link.fromName).c_str(),
                      link.linkYaw, link.linkPitch, EscapedText(link.toName).c_str(),
                      target.empty() ? "destination missing" : target.c_str());
          // Counted per viewer: a missing destination in a tour that three viewers carry adds
          // three.
          if (target.empty()) ++damaged;
        }
        start = end + 1;
      }
    }
  }
  if (damaged) return Fail("%s: %d problem%s found", folder.c_str(), damaged, damaged == 1 ? "" : "s");
  return 0;
}

// A JPEG or PNG file: its size, its panorama metadata and where the
// conversion would place it.
int DescribePicture(const char* path) {
  Picture picture;
  PanoramaMetadata metadata;
  std::string error;
  // The metadata is read only once the picture has loaded, so error holds the message of the step
  // that failed.
  if (!LoadPicture(path, &picture, &error) || !ReadPanoramaMetadata(path, &metadata, &error))
    return Fail("%s: %s", path, error.c_str());
  std::printf("%s: picture, %d x %d pixels\n", path, picture.width, picture.height);
  const std::string fields = DescribeMetadata(metadata);
  std::printf("panorama metadata (GPano):%s\n", fields.empty() ? " none" : "");
  // Prints the text up to each newline with an indent; a last line without a newline would be left
  // out.
  for (size_t begin = 0, end; (end = fields.find('\n', begin)) != std::string::npos; begin = end + 1)
    std::printf("  %s\n", fields.substr(begin, end - begin).c_str());
  Coverage coverage;
  StartView start;
  // The placement needs the pixel size as well as the metadata, and can refuse a picture that
  // loaded well.
  if (!PlacePanorama(metadata, picture.width, picture.height, &coverage, &start, &error))
    return Fail("%s: %s", path, error.c_str());
  std::printf("covers %.2f x %.2f degrees, its middle at yaw %.2f, pitch %.2f\n",
              coverage.horizontal, coverage.vertical, coverage.yaw, coverage.pitch);
  // One of the two values is enough to print the line; the one not given appears as 0.00.
  if (start.hasPitch || start.hasFov)
    std::printf("start view: pitch %.2f, field of view %.2f\n", start.hasPitch ? start.pitch : 0.0,
                start.hasFov ? start.fov : 0.0);
  return 0;
}

}  // namespace

// argc counts the arguments after the command's name, so argv[0] is the file or folder. A folder
// is recognised first, then a picture; everything else is read as a panorama file or viewer.
int RunInfo(int argc, char** argv) {
  if (argc != 1) return OptionError("info: wants one FILE or FOLDER, got %d arguments", argc);
  if (plat::KindOfPath(argv[0]) == plat::PathKind::kFolder) return DescribeFolder(argv[0]);
  if (IsPhotoFile(argv[0])) return DescribePicture(argv[0]);
  std::string problem;
  if (!DescribeFile(argv[0], &problem))
    return problem.empty() ? 1 : Fail("%s: damaged: %s", argv[0], problem.c_str());
  return 0;
}

// Writes the JPEG bytes as they are stored, without decoding them, so no quality is lost. The file
// names are the texture numbers that the slot table uses, not tile numbers.
int RunTiles(int argc, char** argv) {
  if (argc != 2) return OptionError("tiles: wants FILE DIR, got %d arguments", argc);
  Bytes file, item;
  size_t offset = 0;
  std::vector<ContainerEntry> entries;
  std::string problem;
  if (!FindPanorama(argv[0], &file, &item, &offset, &entries, &problem))
    return problem.empty() ? 1 : Fail("%s: %s", argv[0], problem.c_str());
  if (!entries.empty() && offset == 0) return Fail("%s: the viewer carries no panorama", argv[0]);
  PanoramaItem p;
  if (!ParseItem(item, &p, &problem)) return Fail("%s: damaged: %s", argv[0], problem.c_str());
  // Made after the item has parsed, so a bad input leaves no new folder behind.
  if (!MakeFolder(argv[1])) return 1;
  for (size_t i = 0; i < p.tiles.size(); ++i) {
    const Bytes jpeg(item.begin() + p.tiles[i].first, item.begin() + p.tiles[i].second);
    // The first failed write ends the command. Its message is already printed, and the images
    // written before it stay.
    if (!WriteFileReplacing(InFolder(argv[1], std::to_string(i) + ".jpg"), jpeg, 0666)) return 1;
  }
  return 0;
}
