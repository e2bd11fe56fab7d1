// The ~/.xscreensaver editor: the input is the settings file. An edit that
// is made must be a fixed point: editing the edited file again changes
// nothing. So the entry is there (else it would be added now), and found
// rather than added twice.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/xscreensaver_settings.h"

namespace {

const char kName[] = "360x180° Vorit";
const std::string kCommand =
    plat::ScreenSaverCommand("/home/user/.local/share/vorit/360x180° Vorit.scr");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string edited;
  if (!plat::SelectScreenSaverProgram(text, kName, kCommand, &edited)) return 0;
  std::string again;
  if (!plat::SelectScreenSaverProgram(edited, kName, kCommand, &again) || again != edited)
    std::abort();
  return 0;
}
