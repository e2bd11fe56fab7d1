// Tour descriptions: the line parser on the first line, and the reader on
// the whole input with an item end inside it, as a payload item is read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "content/tour.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TourLink link;
  ParseTourLine(text.c_str(), &link);

  FILE* file = std::fopen(fuzz::AsFile(data, size), "rb");
  if (!file) return 0;
  TourLink* links = nullptr;
  int32_t count = 0;
  // The item's end: within the input, or (when the first byte is odd) the
  // file's own end, as in loose mode.
  const long end = size > 0 && data[0] & 1 ? -1 : long(size - size / 7);
  ReadTourLinks(file, end, &links, &count);
  std::fclose(file);
  if (count > 0) {
    FindAreaLink(links, count, links[0].toName, 0);
    FindLinkBetween(links, count, links[count - 1].fromName, links[0].toName);
  }
  std::free(links);
  return 0;
}
