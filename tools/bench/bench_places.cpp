// vorit-bench places: the thumbnail browser over a folder of 300 places made
// by vorit-pack, in a real OpenGL context: how soon the first and the last
// thumbnail show, and how long the longest frame is while they load,
// against one thumbnail decode plus one frame with nothing to load.
#include <turbojpeg.h>
#include <unistd.h>  // chdir, mkdtemp

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/view360.h"
#include "content/payload.h"
#include "content/places.h"
#include "tools/bench/bench.h"

namespace {

constexpr int kPlaces = 300;
constexpr int kLooks = 10;  // different panoramas, so the thumbnails differ
constexpr int kFaceEdge = 128;

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// A face with soft gradients and grain, coloured by look and face.
bool WriteFace(const std::string& path, int look, int face) {
  std::vector<uint8_t> rgb(size_t(kFaceEdge) * kFaceEdge * 3);
  // Seed from 1 to 60 times an odd constant, so each look and face gets its own grain and the
  // state is never zero; the xorshift steps below would keep a zero state at zero forever.
  uint32_t noise = 0x9E3779B9u * uint32_t(look * 6 + face + 1);
  for (int y = 0; y < kFaceEdge; ++y)
    for (int x = 0; x < kFaceEdge; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      // The low four bits give 0 to 15, so the grain runs from -8 to 7.
      const int grain = int(noise & 15) - 8;
      uint8_t* p = &rgb[(size_t(y) * kFaceEdge + x) * 3];
      // The clamp comes before the narrowing: look 9 at x = 127 with grain 7 gives 225 + 63 + 7 =
      // 295, which would wrap to 39 instead of staying at 255.
      p[0] = uint8_t(std::clamp(look * 25 + x / 2 + grain, 0, 255));
      p[1] = uint8_t(std::clamp(face * 40 + y / 2 + grain, 0, 255));
      p[2] = uint8_t(std::clamp(255 - look * 20 - (x + y) / 4 + grain, 0, 255));
    }
  tjhandle compressor = tjInitCompress();
  // A null buffer and flags of 0 let TurboJPEG allocate the output itself, so it has to go back
  // through tjFree.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const bool encoded = tjCompress2(compressor, rgb.data(), kFaceEdge, 0, kFaceEdge, TJPF_RGB,
                                   &jpeg, &size, TJSAMP_420, 90, 0) == 0;
  tjDestroy(compressor);
  FILE* file = encoded ? std::fopen(path.c_str(), "wb") : nullptr;
  const bool written = file && std::fwrite(jpeg, 1, size, file) == size;
  if (file) std::fclose(file);
  tjFree(jpeg);
  return written;
}

// kPlaces ".360" places in folder, kLooks different ones among them.
bool MakePlaces(const std::string& folder) {
  const std::string pack = ToolsDirectory() + "/vorit-pack";
  for (int look = 0; look < kLooks; ++look) {
    std::string faces;
    for (int face = 0; face < 6; ++face) {
      // Each look overwrites the same six face files. That works because std::system waits for the
      // packer, so one look's places are finished before the next look's faces are written.
      const std::string path = folder + "/face" + std::to_string(face) + ".jpg";
      if (!WriteFace(path, look, face)) return false;
      faces += " " + path;
    }
    // Look 3 makes places 3, 13, 23 up to 293, so neighbouring numbers have different pictures.
    for (int i = look; i < kPlaces; i += kLooks) {
      char name[32];
      std::snprintf(name, sizeof name, "/Place%03d.360", i);
      const std::string command =
          pack + " panorama --faces" + faces + " --out " + folder + name + " > /dev/null";
      if (std::system(command.c_str()) != 0) return false;
    }
  }
  return true;
}

// The JPEG bytes of the thumbnail stored in a place, or an empty vector when the file, its trailer
// or the full length cannot be read.
Bytes ThumbnailOf(const std::string& path) {
  Bytes bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  PlaceTrailer trailer;
  // The thumbnail ends 12 bytes before the end of the file length in the trailer: with a length of
  // 100000 and a thumbnail of 5000 it starts at 94988.
  if (ReadPlaceTrailer(file, &trailer) &&
      std::fseek(file, trailer.fileLength - 12 - long(trailer.thumbnailLength), SEEK_SET) == 0) {
    bytes.resize(trailer.thumbnailLength);
    if (ReadScrambled(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  }
  std::fclose(file);
  return bytes;
}

// The decoder's part of loading one thumbnail, as the browser decodes it.
double DecodeMilliseconds(const Bytes& jpeg) {
  const Clock::time_point start = Clock::now();
  if (!DecodeJpeg(jpeg, 256)) std::fprintf(stderr, "vorit-bench: the thumbnail did not decode\n");
  return Milliseconds(start);
}

// A loose-mode viewer without a file: the renderer opens the browser.
bool OpenBrowser(View360* view) { return OpenViewer(view) && view->showThumbnails; }

double TimedFrame(View360* view) {
  const Clock::time_point start = Clock::now();
  view->PumpMessages();
  view->RenderFrame();
  return Milliseconds(start);
}

// One pass of the browser through the folder from an empty catalogue.
struct BrowserPass {
  double firstFrame = 0;    // listing the folder and the first drawing
  // Negative until a thumbnail has been counted, which is how RunBrowser records only the first
  // time.
  double firstShown = -1;   // from the browser's first frame
  double allShown = 0;
  double longest = 0;       // of the frames after the first
  double median = 0;        // of the frames after the first
  int frames = 0;
  int32_t loaded = 0;
};

// Draws frames until the browser has listed and gone through kPlaces places. Whether the
// thumbnails really loaded is a separate question, answered by the loaded count that
// RunPlacesBench checks.
BrowserPass RunBrowser(View360* view) {
  view->places.Release();
  // Counts left at 300 by the pass before would end the loop below before its first frame.
  view->places.placeCount = view->places.thumbNextToLoad = 0;
  BrowserPass pass;
  std::vector<double> frames;
  const Clock::time_point start = Clock::now();
  while (view->places.thumbNextToLoad < kPlaces || view->places.placeCount < kPlaces) {
    const double ms = TimedFrame(view);
    if (pass.frames++ == 0)
      pass.firstFrame = ms;
    else
      frames.push_back(ms);
    if (pass.firstShown < 0 && view->places.thumbCount > 0) pass.firstShown = Milliseconds(start);
    // Ends a pass that makes no progress, after 3001 frames, or one whose renderer is no longer
    // ready.
    if (pass.frames > 10 * kPlaces || !view->d3dXReady) break;
  }
  pass.allShown = Milliseconds(start);
  pass.loaded = view->places.thumbCount;
  if (!frames.empty()) {
    pass.longest = *std::max_element(frames.begin(), frames.end());
    pass.median = Median(frames);
  }
  return pass;
}

}  // namespace

int RunPlacesBench(int argc, char** argv) {
  int runs = 3;
  for (int i = 0; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  char pattern[] = "/tmp/vorit-bench-places-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  std::printf("making %d places with vorit-pack ...\n", kPlaces);
  std::fflush(stdout);
  // The viewer is given no folder, so the working directory must be the places folder before it is
  // created.
  if (!MakePlaces(folder) || chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "vorit-bench: making the places failed\n");
    return 1;
  }
  std::vector<double> decodes;
  const Bytes thumbnail = ThumbnailOf(folder + "/Place000.360");
  // With no thumbnail the list stays empty, and the check below returns before a median is taken
  // of it.
  for (int i = 0; i < 50 && !thumbnail.empty(); ++i) decodes.push_back(DecodeMilliseconds(thumbnail));

  View360* view = new View360();
  app = view;
  if (thumbnail.empty() || !OpenBrowser(view)) {
    std::fprintf(stderr, "vorit-bench: no browser (is DISPLAY set?)\n");
    return 1;
  }
  std::vector<BrowserPass> passes;
  std::vector<double> plain;
  for (int run = 0; run < runs; ++run) {
    passes.push_back(RunBrowser(view));
    // The pass has just gone through the places, so these frames have nothing to load and serve as
    // the baseline.
    for (int i = 0; i < 100; ++i) plain.push_back(TimedFrame(view));
  }
  delete view;
  app = nullptr;
  std::system(("rm -rf " + folder).c_str());
  for (const BrowserPass& pass : passes) {
    // One incomplete pass fails the whole benchmark, so its figures never reach the medians.
    if (pass.loaded == kPlaces) continue;
    std::fprintf(stderr, "vorit-bench: %d of %d thumbnails loaded\n", pass.loaded, kPlaces);
    return 1;
  }

  // Takes one field from every pass, so the longest frame reported is the median of the passes'
  // longest, not the worst of all.
  const auto median = [&](double BrowserPass::*field) {
    std::vector<double> values;
    for (const BrowserPass& pass : passes) values.push_back(pass.*field);
    return Median(values);
  };
  const double decodeMs = Median(decodes), plainMs = Median(plain);
  const double longest = median(&BrowserPass::longest);
  // Sorted so that the last element is the longest plain frame.
  std::sort(plain.begin(), plain.end());
  std::printf("places: %d (%d looks), thumbnails 160 x 120, 1024 x 768, %d frames while loading, "
              "median of %d runs\n",
              kPlaces, kLooks, passes[0].frames, runs);
  std::printf("one thumbnail decode:         %8.2f ms\n", decodeMs);
  std::printf("one plain frame:              %8.2f ms (longest of %zu: %.2f ms)\n", plainMs,
              plain.size(), plain.back());
  std::printf("first frame (list, first draw):%7.1f ms\n", median(&BrowserPass::firstFrame));
  std::printf("first thumbnail shown:        %8.1f ms\n", median(&BrowserPass::firstShown));
  std::printf("all thumbnails shown:         %8.1f ms\n", median(&BrowserPass::allShown));
  std::printf("frame while loading:          %8.2f ms (median)\n", median(&BrowserPass::median));
  std::printf("longest frame while loading:  %8.2f ms (after the first)\n", longest);
  // A longest frame of 12 ms against a 2 ms decode and a 4 ms plain frame gives 2.00; near 1, the
  // worst frame costs about one decode more than a plain one.
  std::printf("ratio longest frame / (one thumbnail decode + one plain frame): %.2f\n",
              longest / (decodeMs + plainMs));
  return 0;
}
