// The ~/.xscreensaver editor over program lists of growing length: the
// time it takes grows with the list, not with its square.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/linux/xscreensaver_settings.h"
#include "tools/bench/bench.h"

namespace {

std::string Settings(int programs) {
  // Tabs and trailing backslashes imitate the real file: each program line ends in an escaped
  // newline followed by a continuation, and only the last one goes without the continuation.
  std::string text = "mode:\t\trandom\nselected:\t-1\nprograms:\t\\\n";
  for (int i = 0; i < programs; ++i)
    text += "\t\t\t\tprogram" + std::to_string(i) + " --root\t\t\\n\\\n";
  return text + "\t\t\t\tlast --root\t\t\\n\n";
}

}  // namespace

int RunXScreenSaverBench(int argc, char**) {
  if (argc != 0) return 2;
  const std::string command = plat::ScreenSaverCommand("/home/user/.local/share/vorit/x.scr");
  double first = 0;
  // The list of 1000 has to come first, because its median is the divisor for every later ratio.
  for (int programs : {1000, 4000, 16000}) {
    const std::string text = Settings(programs);
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
      // A new string for each run keeps a later run from reusing the memory of an earlier one.
      std::string edited;
      const auto start = std::chrono::steady_clock::now();
      if (!plat::SelectScreenSaverProgram(text, "Vorit", command, &edited)) return 1;
      runs.push_back(Milliseconds(start));
    }
    const double ms = Median(runs);
    if (programs == 1000) first = ms;
    // Linear growth puts 4000 lines near 4 times the first figure and 16000 near 16; quadratic
    // growth would give about 16 and 256.
    std::printf("%6d program lines: %8.2f ms (%.1f times the 1000 lines; in proportion: %d)\n",
                programs, ms, ms / first, programs / 1000);
  }
  return 0;
}
