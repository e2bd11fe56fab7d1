// Tour description: one link per line, joining the areas of a tour.
//
// A line reads  "from" linkYaw linkPitch linkFov "to" startYaw startPitch
// startFov (arrivalFov)  with white space of any amount between the fields
// and the parenthesised number optional.
#pragma once

#include <cstdint>
#include <cstdio>

struct TourLink {
  char fromName[260];
  double linkYaw, linkPitch, linkFov;
  char toName[260];
  double startYaw, startPitch, startFov;
  double arrivalFov;  // 0: computed when the link is followed
};

// The area name of a path: the file name without folder, extension and one
// of the prefixes "360x180° ", "360_", "360° ". A range, not a copy.
struct AreaRange {
  const char* start;
  int32_t length;
};
AreaRange AreaName(const char* path);
// Equal lengths and equal characters, A-Z matched case-insensitively.
bool SameArea(AreaRange a, AreaRange b);

// Parses one tour line into link; true when it holds at least eight fields,
// both names fit their records and every number is finite. link is written
// only on success.
bool ParseTourLine(const char* line, TourLink* link);

// A line buffer's size: a line holds at most kTourLineSize - 1 characters,
// the rest of a longer line is read as a line of its own.
constexpr int kTourLineSize = 3000;

// Reads one line as fgets(line, kTourLineSize, file) does, but never at or
// past the file offset end (end < 0: no limit). False when nothing is left.
bool ReadTourLine(FILE* file, long end, char line[kTourLineSize]);

// Reads lines up to the file offset end (end < 0: to the end of the file)
// and appends their links to the malloc'd array *links of *count records.
// The array's capacity is implied by the count, so only this function may
// grow it (nullptr and 0 to begin with). Returns -1 when the array cannot
// grow (the links appended so far stay), else 0.
int ReadTourLinks(FILE* file, long end, TourLink** links, int32_t* count);

// Index of the first link at or after index from whose fromName lies in the
// area of areaPath; -1 when there is none.
int32_t FindAreaLink(const TourLink* links, int32_t count, const char* areaPath,
                     int32_t from);
// The first link from the area of fromPath to the area of toPath; nullptr
// when there is none.
const TourLink* FindLinkBetween(const TourLink* links, int32_t count, const char* fromPath,
                                const char* toPath);
