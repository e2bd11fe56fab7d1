// The ~/.xscreensaver editor: the input is the settings file. An edit that
// is made must hold the entry (perhaps continued over lines, as the file
// had it), and must be a fixed point: editing the edited file again
// changes nothing (the entry is found, not added twice).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/xscreensaver_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string command = plat::ScreenSaverCommand("/home/user/.local/share/vorit/360x180° Vorit.scr");
  std::string edited;
  if (!plat::SelectScreenSaverProgram(text, "360x180° Vorit", command, &edited)) return 0;
  std::string joined = edited;
  for (size_t at; (at = joined.find("\\\n")) != std::string::npos;) joined.erase(at, 2);
  if (joined.find(command) == std::string::npos) std::abort();
  std::string again;
  if (!plat::SelectScreenSaverProgram(edited, "360x180° Vorit", command, &again) || again != edited)
    std::abort();
  return 0;
}
