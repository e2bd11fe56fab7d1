// A place file in the places catalogue: the catalogue lists it and checks
// its place trailer, the thumbnail browser finds the thumbnail before the
// trailer and makes it a texture (scrambled, as every place stores it), and
// the next place is taken from it. The input is the file before
// scrambling; it is the only ".360" in a working folder of its own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/scramble.h"
#include "fake_view.h"

namespace {

char folder[] = "/tmp/vorit-fuzz-place-XXXXXX";

void RemoveFolder() {
  std::remove((std::string(folder) + "/360_Place.360").c_str());
  rmdir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  scramble::ScrambleBody(bytes.data(), bytes.size());
  FILE* file = std::fopen("360_Place.360", "wb");
  if (!file) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);

  View360& view = fuzz::FakeView();
  view.places.Release();
  view.ScanPlaces(false);
  view.UpdateThumbnails();
  view.NextPlace();
  view.places.Release();
  fuzz::ForgetCalls();
  return 0;
}
