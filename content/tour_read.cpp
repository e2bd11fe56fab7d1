// Reading the tour description into the viewer's links.
#include <cstdio>

#include "app/view360.h"
#include "content/payload.h"
#include "content/tour.h"
#include "platform/system.h"

int View360::ReadTour(const char* name) {
  FILE* file = nullptr;
  long end = -1;  // loose file: read to its end
  if (HasPayload()) {
    // Only the item of that name, never past its body into the next one.
    int32_t itemEnd = 0;
    file = OpenItem(name, &itemEnd);
    end = itemEnd < 0 ? 0 : itemEnd;
  } else {
    file = plat::OpenFile(name, "r");
  }
  if (file == nullptr) return -1;
  int read = ReadTourLinks(file, end, &tourLinks, &tourLinkCount);
  std::fclose(file);
  return read == 0 && tourLinkCount >= 1 ? 0 : -1;
}
