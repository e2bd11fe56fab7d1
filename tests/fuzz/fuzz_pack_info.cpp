// vorit-pack info on one file: a viewer with its payload or a ".360",
// taken apart field by field with the thumbnail and the trailer.
#include <cstdint>

#include "fuzz_input.h"
#include "tools/pack/commands.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* argv[] = {const_cast<char*>(fuzz::AsFile(data, size)), nullptr};
  RunInfo(1, argv);
  return 0;
}
