/*
 * Builds one viewer per panorama around a shared tour text, or prints a single line for such a
 * text. RunTour sorts its arguments into options and files, reads the links, matches their area
 * names against those taken from the panorama paths, and looks into the panorama files; then it
 * makes the folder and hands each panorama to RunBuild. RunLink uses the same panorama check and
 * area naming, but its result goes to standard output in the form ReadLinks accepts. Errors are
 * reported through Fail or OptionError, and a non-zero result stops the run.
 */
#include "tools/pack/tour_folder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/scramble.h"
#include "content/tour.h"
#include "tools/pack/commands.h"
#include "tools/pack/files.h"

// Area names drop the prefixes "360x180° " and "360° " as the viewer on this
// system does: file names here are UTF-8.
namespace plat {
// A const object at namespace scope has internal linkage by default; this declaration makes the
// definition below visible to other translation units.
extern const char* const kDegreeSign;
const char* const kDegreeSign = "\xC2\xB0";
}  // namespace plat

// Empty lines are kept, so that index + 1 is the line number: "a\n\nb\n" gives "a", "" and "b". A
// carriage return stays at the end of its line.
std::vector<std::string> TourLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

namespace {

std::string Area(const std::string& path) {
  // The range is a start and a length, so the name is copied by count. A length of zero gives the
  // empty string that RunTour refuses.
  const AreaRange range = AreaName(path.c_str());
  return std::string(range.start, size_t(range.length));
}

// Either side may be a path or a bare name from a link, since both pass through AreaName before
// SameArea decides.
bool SameAreaName(const std::string& a, const std::string& b) {
  return SameArea(AreaName(a.c_str()), AreaName(b.c_str()));
}

// The tour's links with the line each came from; lines that are no link
// (comments, empty lines) are skipped as the viewer skips them.
bool ReadLinks(const char* path, std::vector<TourLink>* links, std::vector<int>* lines) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  const std::vector<std::string> text = TourLines(std::string(bytes.begin(), bytes.end()));
  for (size_t i = 0; i < text.size(); ++i) {
    TourLink link;
    // A line of kTourLineSize bytes or more is skipped whole, not cut to fit.
    if (text[i].size() >= size_t(kTourLineSize) || !ParseTourLine(text[i].c_str(), &link)) continue;
    links->push_back(link);
    // Grows in step with links: lines[k] belongs to links[k], which RunTour relies on for its
    // messages.
    lines->push_back(int(i) + 1);
  }
  if (links->empty()) {
    Fail("%s: no tour line (\"from\" yaw pitch fov \"to\" yaw pitch fov)", path);
    return false;
  }
  return true;
}

// A panorama file: a ".360" (scrambled item) or a viewer carrying one.
// False after one line on standard error.
bool CheckPanoramaFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  static const uint8_t kMagic[4] = {0x33, 0x36, 0x30, 0xB0};
  // Keeps both reads inside the buffer. At exactly 16 bytes the head is bytes 0 to 3 and the tail
  // bytes 4 to 7.
  if (bytes.size() >= 16) {
    uint8_t head[4], tail[4];
    std::memcpy(head, bytes.data(), 4);
    std::memcpy(tail, &bytes[bytes.size() - 12], 4);
    // Each copy is descrambled in place as a run of its own, leaving the file's bytes as read.
    // Either one matching is enough; the rest of the content is not examined here.
    scramble::DescrambleBody(head, 4);
    scramble::DescrambleBody(tail, 4);
    if (std::memcmp(head, kMagic, 4) == 0 || std::memcmp(tail, kMagic, 4) == 0) return true;
  }
  Fail("%s: not a panorama file", path.c_str());
  return false;
}

}  // namespace

std::string ViewerNameForArea(const std::string& area) { return "360_" + area + ".exe"; }

int RunTour(int argc, char** argv) {
  const char* viewer = nullptr;
  const char* out = nullptr;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    // An option that comes last without its value fails the i + 1 test, falls through to the "--"
    // branch and is reported as incomplete.
    if (std::strcmp(argv[i], "--viewer") == 0 && i + 1 < argc) viewer = argv[++i];
    else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    else if (std::strncmp(argv[i], "--", 2) == 0) return OptionError("tour: unknown or incomplete option %s", argv[i]);
    else files.push_back(argv[i]);
  }
  // The first plain argument is the tour and the others are panoramas; options may stand anywhere
  // between them.
  if (!viewer || !out || files.size() < 2)
    return OptionError("tour: wants --viewer, --out, a tour and at least one panorama");
  const std::string tour = files[0];
  const std::vector<std::string> panoramas(files.begin() + 1, files.end());

  // Everything is checked before the first viewer is written.
  std::vector<TourLink> links;
  std::vector<int> lines;
  if (!ReadLinks(tour.c_str(), &links, &lines)) return 1;
  for (size_t i = 0; i < panoramas.size(); ++i) {
    if (Area(panoramas[i]).empty()) return Fail("%s: no area name in the file name", panoramas[i].c_str());
    // Compares each pair once. Two panoramas of one area would leave a link to it with two
    // candidates.
    for (size_t j = 0; j < i; ++j)
      if (SameAreaName(panoramas[i], panoramas[j]))
        return Fail("%s and %s are the same area", panoramas[j].c_str(), panoramas[i].c_str());
  }
  for (size_t k = 0; k < links.size(); ++k)
    for (const char* name : {links[k].fromName, links[k].toName}) {
      // Both ends of a link need a panorama, the "from" end included.
      bool found = false;
      for (const std::string& p : panoramas) found = found || SameAreaName(name, p);
      if (!found)
        return Fail("%s:%d: no panorama for the area \"%s\" among the panoramas given", tour.c_str(),
                    lines[k], name);
    }
  for (const std::string& p : panoramas)
    if (!CheckPanoramaFile(p)) return 1;
  if (!MakeFolder(out)) return 1;

  for (const std::string& p : panoramas) {
    const std::string area = Area(p);
    std::string outPath = InFolder(out, ViewerNameForArea(area));
    // These strings must outlive the RunBuild call, because the argument array points into their
    // buffers. For the area Garden and the file in/Garden.360 the item reads
    // "Garden.360=in/Garden.360".
    std::string panoramaItem = area + ".360=" + p, tourItem = "360.pan=" + tour;
    char* arguments[] = {const_cast<char*>("--viewer"), const_cast<char*>(viewer),
                         const_cast<char*>("--out"),    outPath.data(),
                         tourItem.data(),               panoramaItem.data()};
    // The count must match the array above. A failed build ends the loop, and viewers finished
    // earlier stay in the folder.
    if (RunBuild(6, arguments) != 0) return 1;
    std::printf("%s\n", outPath.c_str());
  }
  return 0;
}

int RunLink(int argc, char** argv) {
  if (argc < 2) return OptionError("link: wants FROM and TO");
  // The spot values are always replaced, as --spot is required; the start pitch and field of view
  // hold when --start is absent.
  double spot[3] = {0, 0, 30}, start[3] = {0, 0, 83.974};
  bool hasSpot = false, hasStart = false;
  for (int i = 2; i < argc; ++i) {
    const bool isSpot = std::strcmp(argv[i], "--spot") == 0;
    if ((!isSpot && std::strcmp(argv[i], "--start") != 0) || i + 3 >= argc)
      return OptionError("link: unknown or incomplete option %s", argv[i]);
    double* values = isSpot ? spot : start;
    for (int k = 0; k < 3; ++k) {
      char* end = nullptr;
      values[k] = std::strtod(argv[i + 1 + k], &end);
      // Rejects empty text, trailing characters such as "12x", and infinities or NaN. A NaN would
      // pass the range test below, since its comparisons are false.
      if (end == argv[i + 1 + k] || *end || !std::isfinite(values[k]))
        return OptionError("link: %s wants three numbers (yaw pitch fov)", argv[i]);
    }
    (isSpot ? hasSpot : hasStart) = true;
    i += 3;
  }
  if (!hasSpot) return OptionError("link: --spot YAW PITCH FOV is required");
  // Pitch may be exactly 90 or -90, but a field of view of exactly 0 or 180 is refused. Yaw has no
  // limit here.
  for (double* view : {spot, start})
    if (std::fabs(view[1]) > 90 || view[2] <= 0 || view[2] >= 180)
      return OptionError("link: pitch must lie within -90 ... 90 and the field of view within 0 ... 180");
  for (int k = 0; k < 2; ++k)
    if (!CheckPanoramaFile(argv[k])) return 1;
  // Without a start view the next panorama opens facing the way the link
  // looks, as if one had walked on.
  if (!hasStart) start[0] = spot[0];
  std::printf("\"%s\" %g %g %g \"%s\" %g %g %g\n", Area(argv[0]).c_str(), spot[0], spot[1], spot[2],
              Area(argv[1]).c_str(), start[0], start[1], start[2]);
  return 0;
}
