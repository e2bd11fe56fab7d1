// vorit-bench: benchmarks that print figures.
#include <cstdio>
#include <cstring>

#include "tools/bench/bench.h"

namespace {

// One row of the command table. The function receives only the arguments after the command's name,
// and its result becomes the exit code of the process.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

// Both the dispatch in main and the text of Usage are read from this table, so a new command needs
// only a row here. The usage string must begin with the command's name, since Usage prints nothing
// but the program name before it.
const Command kCommands[] = {
    {"load", RunLoadBench,
     "load [--runs N]   26 tiles of 2048 from a packed viewer: time to first and all tiles "
     "shown against decoding alone; load --baseline DIR [--runs N]   six faces of 2048 at "
     "1920 x 1080: exec to the whole panorama on screen against the viewer of build folder DIR"},
    {"frame", RunFrameBench,
     "frame [--runs N]   a six-face cube of 2048 turning at 1920 x 1080: processor time per "
     "frame, drawn into the window against the offscreen path; frame --baseline DIR [--runs N] "
     "[--frames N]   the same cube at 1920 x 1080 and 1024 x 768: processor time per frame, "
     "fragments per pixel and clears of this viewer against the viewer of build folder DIR"},
    {"memory", RunMemoryBench,
     "memory   peak resident memory of the 26-tile and the six-face panoramas of 2048 above the "
     "empty scene, against textures, body and one decode buffer"},
    {"pack", RunPackBench,
     "pack [--width W] [--tile N]   an 8192 x 4096 picture to 26 tiles and to a cube of 2048 "
     "with vorit-pack, against PTmender making the six faces"},
    {"platforms", RunPlatformsBench,
     "platforms [--runs N]   the Linux viewer and, where Wine is installed, the Windows one: "
     "time to the first picture and to all tiles of the 26-tile panorama"},
    {"places", RunPlacesBench,
     "places [--runs N]   the thumbnail browser over 300 places: first and all thumbnails shown, the "
     "longest frame against one thumbnail decode plus one plain frame"},
    {"photo", RunPhotoBench,
     "photo [--runs N]   an 8192 x 4096 JPEG opened directly: time to first and all tiles "
     "shown against vorit-pack converting it into 26 tiles"},
    {"soak", RunSoakBench,
     "soak MINUTES   the screen saver's slide show through 20 places joined by tour links: "
     "resident memory, texture memory and open files every minute"},
    {"xscreensaver", RunXScreenSaverBench,
     "xscreensaver   the ~/.xscreensaver editor adding the screen saver to lists of 1000, 4000 "
     "and 16000 programs"},
};

// The text goes to stderr, which keeps it out of figures redirected from stdout. The result 2 is
// meant to be returned by main as it stands.
int Usage() {
  std::fputs("usage: vorit-bench COMMAND ...\n", stderr);
  for (const Command& command : kCommands) std::fprintf(stderr, "  vorit-bench %s\n", command.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // This check has to precede the loop, which reads argv[1] for every row.
  if (argc < 2) return Usage();
  // Names must match in full. For "vorit-bench load --runs 5" the function gets argc 2 and an argv
  // that starts at "--runs", so a command without arguments sees argc 0.
  for (const Command& command : kCommands)
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  std::fprintf(stderr, "vorit-bench: unknown command %s\n", argv[1]);
  return Usage();
}
