// Tour lines, area names and the link lookups.
#include "content/tour.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

namespace {

constexpr size_t kNameMax = sizeof(TourLink::fromName) - 1;

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// White space as the C library's isspace sees it in the "C" locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// A double quote at p, one or more characters other than a double quote,
// a double quote. Returns the position after the closing quote, nullptr
// when the name is missing, unclosed or too long for its record.
const char* ScanName(const char* p, char name[260]) {
  if (*p != '"') return nullptr;
  const char* begin = ++p;
  while (*p != '\0' && *p != '"') ++p;
  size_t length = static_cast<size_t>(p - begin);
  if (*p != '"' || length == 0 || length > kNameMax) return nullptr;
  std::memcpy(name, begin, length);
  name[length] = '\0';
  return p + 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (FoldCase(c) >= 'A' && FoldCase(c) <= 'F'); }

// Digits (hexadecimal ones when hex) from p on; count receives how many.
const char* SkipDigits(const char* p, bool hex, int* count) {
  *count = 0;
  while (hex ? IsHexDigit(*p) : IsDigit(*p)) ++p, ++*count;
  return p;
}

// Case-insensitive match of word at p.
bool StartsWith(const char* p, const char* word) {
  for (; *word != '\0'; ++p, ++word) {
    if (FoldCase(*p) != FoldCase(*word)) return false;
  }
  return true;
}

// The end of the characters a %f conversion takes from p, nullptr when it
// converts nothing. The C library's scan reads as far as the text can
// still become a number and converts what it read: a dangling exponent
// ("1e", "60E+") is taken along and counts for nothing, whereas a bare
// "0x" without a hexadecimal digit is no number at all ("0x." is zero).
const char* NumberEnd(const char* p) {
  if (*p == '+' || *p == '-') ++p;
  if (StartsWith(p, "inf")) {
    if (StartsWith(p, "infinity")) return p + 8;
    // "infin" and the like were read in the hope of "infinity": no number.
    return FoldCase(p[3]) == 'I' ? nullptr : p + 3;
  }
  if (StartsWith(p, "nan")) return p + 3;
  const bool hex = p[0] == '0' && FoldCase(p[1]) == 'X';
  if (hex) p += 2;
  int whole = 0, fraction = 0;
  p = SkipDigits(p, hex, &whole);
  const bool point = *p == '.';
  if (point) p = SkipDigits(p + 1, hex, &fraction);
  if (whole + fraction == 0) return hex && point ? p : nullptr;
  if (FoldCase(*p) == (hex ? 'P' : 'E')) {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    int exponent = 0;
    p = SkipDigits(p, false, &exponent);
  }
  return p;
}

// A number as a %f conversion reads it (leading white space skipped), in
// single precision; the value is what strtof makes of the same characters,
// which stops before a dangling exponent. value is written only when a
// number was read.
const char* ScanNumber(const char* p, double* value) {
  p = SkipSpace(p);
  const char* end = NumberEnd(p);
  if (end == nullptr) return nullptr;
  *value = std::strtof(p, nullptr);
  return end;
}

const char* ScanNumbers(const char* p, std::initializer_list<double*> values) {
  for (double* value : values) {
    if (p == nullptr) break;
    p = ScanNumber(p, value);
  }
  return p;
}

// Length of the prefix made of parts at the start of the length characters
// of name, compared without regard to A-Z case; 0 when it is not there.
int32_t PrefixLength(const char* name, int32_t length, std::initializer_list<const char*> parts) {
  int32_t matched = 0;
  for (const char* part : parts) {
    for (; *part != '\0'; ++part, ++matched) {
      if (matched >= length || FoldCase(name[matched]) != FoldCase(*part)) return 0;
    }
  }
  return matched;
}

// The array keeps no capacity of its own: it is grown to the next power of
// two whenever the count reaches one, so a long tour is not copied once per
// line.
bool MakeRoom(TourLink** links, int32_t count) {
  bool full = (count & (count - 1)) == 0;  // 0, 1, 2, 4, 8, ...
  if (!full) return true;
  if (count > INT32_MAX / 2) return false;
  size_t capacity = count == 0 ? 1 : static_cast<size_t>(count) * 2;
  void* grown = std::realloc(*links, capacity * sizeof(TourLink));
  if (grown == nullptr) return false;
  *links = static_cast<TourLink*>(grown);
  return true;
}

}  // namespace

AreaRange AreaName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  }
  const char* dot = std::strrchr(name, '.');
  auto length = static_cast<int32_t>(dot != nullptr ? dot - name : std::strlen(name));

  int32_t prefix = PrefixLength(name, length, {"360x180", plat::kDegreeSign, " "});
  if (prefix == 0) prefix = PrefixLength(name, length, {"360_"});
  if (prefix == 0) prefix = PrefixLength(name, length, {"360", plat::kDegreeSign, " "});
  return {name + prefix, length - prefix};
}

bool SameArea(AreaRange a, AreaRange b) {
  if (a.length != b.length) return false;
  for (int32_t i = 0; i < a.length; ++i) {
    if (FoldCase(a.start[i]) != FoldCase(b.start[i])) return false;
  }
  return true;
}

// The line follows the scan format
//   "\"%[^\"]\" %f %f %f \"%[^\"]\" %f %f %f (%f)"
// field by field: the first quote stands at the very start, a blank in the
// format skips any white space, each number skips white space before it.
bool ParseTourLine(const char* line, TourLink* link) {
  TourLink parsed;
  parsed.arrivalFov = 0;
  const char* p = ScanName(line, parsed.fromName);
  p = ScanNumbers(p, {&parsed.linkYaw, &parsed.linkPitch, &parsed.linkFov});
  if (p != nullptr) p = ScanName(SkipSpace(p), parsed.toName);
  p = ScanNumbers(p, {&parsed.startYaw, &parsed.startPitch, &parsed.startFov});
  if (p == nullptr) return false;

  // The ninth number counts once it is read; the closing parenthesis is
  // never checked.
  p = SkipSpace(p);
  if (*p == '(') ScanNumber(p + 1, &parsed.arrivalFov);

  // "inf", "nan" and overflowing numbers are valid float syntax but no
  // angle: a link carrying one would poison every view computed from it.
  for (double value : {parsed.linkYaw, parsed.linkPitch, parsed.linkFov, parsed.startYaw,
                       parsed.startPitch, parsed.startFov, parsed.arrivalFov}) {
    if (!std::isfinite(value)) return false;
  }
  *link = parsed;
  return true;
}

bool ReadTourLine(FILE* file, long end, char line[kTourLineSize]) {
  long left = kTourLineSize - 1;
  if (end >= 0) {
    long position = std::ftell(file);
    if (position < 0) return false;
    if (end - position < left) left = end - position;
  }
  long length = 0;
  while (length < left) {
    int c = std::getc(file);
    if (c == EOF) break;
    line[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[length] = '\0';
  return length > 0;
}

int ReadTourLinks(FILE* file, long end, TourLink** links, int32_t* count) {
  char line[kTourLineSize];
  TourLink link;
  while (ReadTourLine(file, end, line)) {
    if (!ParseTourLine(line, &link)) continue;
    if (!MakeRoom(links, *count)) return -1;
    (*links)[(*count)++] = link;
  }
  return 0;
}

int32_t FindAreaLink(const TourLink* links, int32_t count, const char* areaPath,
                     int32_t from) {
  AreaRange area = AreaName(areaPath);
  for (int32_t i = from < 0 ? 0 : from; i < count; ++i) {
    if (SameArea(AreaName(links[i].fromName), area)) return i;
  }
  return -1;
}

const TourLink* FindLinkBetween(const TourLink* links, int32_t count, const char* fromPath,
                                const char* toPath) {
  AreaRange from = AreaName(fromPath);
  AreaRange to = AreaName(toPath);
  for (int32_t i = 0; i < count; ++i) {
    if (SameArea(AreaName(links[i].fromName), from) && SameArea(AreaName(links[i].toName), to)) {
      return &links[i];
    }
  }
  return nullptr;
}
