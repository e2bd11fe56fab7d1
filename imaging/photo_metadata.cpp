#include "imaging/photo_metadata.h"

#include <expat.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/system.h"

namespace {

// Pictures are at most this wide; a full panorama claimed wider is a lie.
constexpr double kMaxFullWidth = 1 << 20;
// XMP packets are a few kilobytes; a PNG text chunk claiming more than
// this (or inflating to more) is skipped rather than read into memory.
constexpr size_t kMaxPacket = 16 << 20;

constexpr char kGPano[] = "http://ns.google.com/photos/1.0/panorama/";
constexpr char kRdfDescription[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns# Description";
// JPEG: the XMP packet follows this name (with its 0 byte) in an APP1 segment.
constexpr char kJpegXmp[] = "http://ns.adobe.com/xap/1.0/";
// PNG: it is the text of the international text chunk of this keyword.
constexpr char kPngXmp[] = "XML:com.adobe.xmp";

struct Field {
  const char* name;
  PanoramaMetadata::Number PanoramaMetadata::*number;
};
constexpr Field kFields[] = {
    {"FullPanoWidthPixels", &PanoramaMetadata::fullWidth},
    {"FullPanoHeightPixels", &PanoramaMetadata::fullHeight},
    {"CroppedAreaImageWidthPixels", &PanoramaMetadata::croppedWidth},
    {"CroppedAreaImageHeightPixels", &PanoramaMetadata::croppedHeight},
    {"CroppedAreaLeftPixels", &PanoramaMetadata::croppedLeft},
    {"CroppedAreaTopPixels", &PanoramaMetadata::croppedTop},
    {"PoseHeadingDegrees", &PanoramaMetadata::poseHeading},
    {"InitialViewHeadingDegrees", &PanoramaMetadata::initialHeading},
    {"InitialViewPitchDegrees", &PanoramaMetadata::initialPitch},
    {"InitialHorizontalFOVDegrees", &PanoramaMetadata::initialFov},
};

// A number as the XMP text holds it; anything else (an empty text, words,
// a number with trailing garbage, infinity) is no value.
bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end || !std::isfinite(number)) return false;
  *value = number;
  return true;
}

void TakeField(const std::string& name, const std::string& text, PanoramaMetadata* metadata) {
  metadata->present = true;
  if (name == "ProjectionType") metadata->projection = text;
  for (const Field& field : kFields) {
    PanoramaMetadata::Number& number = metadata->*field.number;
    if (name == field.name) number.present = ParseNumber(text, &number.value);
  }
}

uint32_t BigEndian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

bool ReadExactly(FILE* file, size_t size, std::string* bytes) {
  bytes->resize(size);
  return std::fread(bytes->data(), 1, size, file) == size;
}

// The markers before the first scan, each with its length, until the APP1
// segment that carries XMP.
bool ReadJpegPacket(FILE* file, std::string* packet) {
  for (;;) {
    if (std::fgetc(file) != 0xFF) return false;
    int marker = std::fgetc(file);
    while (marker == 0xFF) marker = std::fgetc(file);  // fill bytes
    if (marker == EOF || marker == 0xDA || marker == 0xD9) return false;  // scan, end
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    unsigned char length[2];
    if (std::fread(length, 1, 2, file) != 2 || BigEndian(length, 2) < 2) return false;
    const size_t size = BigEndian(length, 2) - 2;
    std::string body;
    if (marker == 0xE1 && size > sizeof kJpegXmp) {
      if (!ReadExactly(file, size, &body)) return false;
      if (body.compare(0, sizeof kJpegXmp, kJpegXmp, sizeof kJpegXmp) == 0) {
        *packet = body.substr(sizeof kJpegXmp);
        return true;
      }
    } else if (std::fseek(file, long(size), SEEK_CUR) != 0) {
      return false;
    }
  }
}

// A zlib stream, unless it inflates to more than kMaxPacket.
bool Inflate(const std::string& in, std::string* out) {
  z_stream stream = {};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = uInt(in.size());
  out->clear();
  int status = Z_OK;
  while (status == Z_OK && out->size() < kMaxPacket) {
    char buffer[16384];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out->append(buffer, sizeof buffer - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // truncated
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END && out->size() <= kMaxPacket;
}

// An iTXt chunk: keyword, 0, compression flag and method, language tag, 0,
// translated keyword, 0, text.
bool TakePngText(const std::string& chunk, std::string* packet) {
  const size_t keywordEnd = chunk.find('\0');
  if (keywordEnd == std::string::npos || chunk.compare(0, keywordEnd, kPngXmp) != 0 ||
      keywordEnd + 3 > chunk.size())
    return false;
  const char compressed = chunk[keywordEnd + 1], method = chunk[keywordEnd + 2];
  const size_t languageEnd = chunk.find('\0', keywordEnd + 3);
  if (languageEnd == std::string::npos) return false;
  const size_t translatedEnd = chunk.find('\0', languageEnd + 1);
  if (translatedEnd == std::string::npos) return false;
  const std::string text = chunk.substr(translatedEnd + 1);
  if (compressed == 0) {
    *packet = text;
    return true;
  }
  return compressed == 1 && method == 0 && Inflate(text, packet);
}

bool ReadPngPacket(FILE* file, std::string* packet) {
  for (;;) {
    unsigned char header[8];
    if (std::fread(header, 1, 8, file) != 8) return false;
    const uint32_t size = BigEndian(header, 4);
    if (size > 0x7FFFFFFF || std::memcmp(header + 4, "IEND", 4) == 0) return false;
    std::string chunk;
    if (std::memcmp(header + 4, "iTXt", 4) == 0 && size <= kMaxPacket) {
      if (!ReadExactly(file, size, &chunk)) return false;
      if (TakePngText(chunk, packet)) return true;
      if (std::fseek(file, 4, SEEK_CUR) != 0) return false;  // its CRC
    } else if (std::fseek(file, long(size) + 4, SEEK_CUR) != 0) {
      return false;
    }
  }
}

// The XMP packet of a JPEG or PNG file; false for other files and for
// pictures without one.
bool ReadXmpPacket(FILE* file, std::string* packet) {
  unsigned char signature[8];
  if (std::fread(signature, 1, 2, file) != 2) return false;
  if (signature[0] == 0xFF && signature[1] == 0xD8) return ReadJpegPacket(file, packet);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return std::fread(signature + 2, 1, 6, file) == 6 && std::memcmp(signature, kPng, 8) == 0 &&
         ReadPngPacket(file, packet);
}

// The GPano properties of an RDF packet, in both of its forms: attributes
// of an rdf:Description, and simple elements inside one. Names arrive from
// expat as "namespace local-name", so any prefix bound to the GPano
// namespace counts and no other does.
struct XmpParse {
  PanoramaMetadata* metadata = nullptr;
  std::string elements;  // per open element: 'D' an rdf:Description, 'P' a GPano property, '-'
  std::string property, text;
  bool inProperty = false;
  bool complex = false;  // the open property holds elements, not a text
};

// The GPano local name of an expanded name, or null.
const char* GPanoName(const char* name) {
  const size_t length = sizeof kGPano - 1;
  return std::strncmp(name, kGPano, length) == 0 && name[length] == ' ' ? name + length + 1
                                                                        : nullptr;
}

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  XmpParse& parse = *static_cast<XmpParse*>(data);
  const char* local = GPanoName(name);
  if (parse.inProperty) {
    parse.complex = true;
    parse.elements += '-';
  } else if (std::strcmp(name, kRdfDescription) == 0) {
    for (int i = 0; attributes[i]; i += 2) {
      if (const char* field = GPanoName(attributes[i]))
        TakeField(field, attributes[i + 1], parse.metadata);
    }
    parse.elements += 'D';
  } else if (local && !parse.elements.empty() && parse.elements.back() == 'D') {
    parse.property = local;
    parse.text.clear();
    parse.inProperty = true;
    parse.complex = false;
    parse.elements += 'P';
  } else {
    parse.elements += '-';
  }
}

void XMLCALL Characters(void* data, const XML_Char* text, int length) {
  XmpParse& parse = *static_cast<XmpParse*>(data);
  if (!parse.elements.empty() && parse.elements.back() == 'P') parse.text.append(text, length);
}

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void XMLCALL EndElement(void* data, const XML_Char*) {
  XmpParse& parse = *static_cast<XmpParse*>(data);
  if (parse.elements.back() == 'P') {
    if (parse.complex)
      parse.metadata->present = true;
    else
      TakeField(parse.property, Trimmed(parse.text), parse.metadata);
    parse.inProperty = false;
  }
  parse.elements.pop_back();
}

// False for a packet that is no well-formed XML.
bool ParseXmp(const std::string& packet, PanoramaMetadata* metadata) {
  XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
  if (!parser) return false;
  XmpParse parse;
  parse.metadata = metadata;
  XML_SetUserData(parser, &parse);
  XML_SetElementHandler(parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(parser, Characters);
  // Writers pad the packet's space with blanks, some with 0 bytes.
  const size_t end = packet.find_last_not_of('\0');
  const size_t length = end == std::string::npos ? 0 : end + 1;
  const bool parsed = length <= size_t(INT32_MAX) &&
                      XML_Parse(parser, packet.data(), int(length), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return parsed;
}

}  // namespace

bool ReadPanoramaMetadata(const std::string& path, PanoramaMetadata* metadata, std::string* error) {
  *metadata = PanoramaMetadata();
  FILE* file = plat::OpenFile(path.c_str(), "rb");
  if (!file) {
    *error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  std::string packet;
  const bool found = ReadXmpPacket(file, &packet);
  std::fclose(file);
  // A picture whose metadata is damaged still has its pixels; whether
  // those make a panorama is decided without it.
  if (found && !ParseXmp(packet, metadata)) *metadata = PanoramaMetadata();
  return true;
}

namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Degrees into -180 ... 180, exactly for any finite angle: fmod has no
// rounding, where a multiple of 360 taken off 1e17 would be off by 280.
double Wrap(double degrees) {
  const double r = std::fmod(degrees, 360);
  return r > 180 ? r - 360 : r < -180 ? r + 360 : r;
}

}  // namespace

bool PlacePanorama(const PanoramaMetadata& m, int32_t width, int32_t height, Coverage* coverage,
                   StartView* start, std::string* error) {
  *coverage = Coverage();
  *start = StartView();
  const bool placed = m.fullWidth.present || m.croppedWidth.present;
  if (!m.projection.empty() && m.projection != "equirectangular") {
    *error = "the picture is a \"" + EscapedText(m.projection) +
             "\" panorama, not an equirectangular one";
    return false;
  }
  if (!placed) {
    if (std::fabs(double(width) / height - 2) > 0.01) {
      *error = Format("%.0f x %.0f pixels is not 2:1 and carries no panorama metadata", width,
                      height);
      return false;
    }
  } else {
    // The crop in the full panorama's pixels; the picture may have been
    // scaled since, so only the proportions count.
    const double cw = m.croppedWidth.present ? m.croppedWidth.value : width;
    const double ch = m.croppedHeight.present ? m.croppedHeight.value : cw * height / width;
    const double fw = m.fullWidth.present ? m.fullWidth.value : cw;
    const double fh = m.fullHeight.present ? m.fullHeight.value : fw / 2;
    const double left = m.croppedLeft.present ? m.croppedLeft.value : 0;
    const double top = m.croppedTop.present ? m.croppedTop.value : (fh - ch) / 2;
    if (!(fw >= 1 && fw <= kMaxFullWidth && fh >= 1 && fh <= kMaxFullWidth)) {
      *error = Format("its metadata claims a full panorama of %.0f x %.0f pixels", fw, fh);
      return false;
    }
    if (!(cw >= 1 && ch >= 1 && left >= 0 && top >= 0 && left + cw <= fw + 0.5 &&
          top + ch <= fh + 0.5)) {
      *error = Format("its metadata places its crop of %.0f x %.0f pixels outside the "
                      "full panorama", cw, ch);
      return false;
    }
    coverage->horizontal = std::fmin(360 * cw / fw, 360);
    coverage->vertical = std::fmin(180 * ch / fh, 180);
    if (coverage->horizontal < 1 || coverage->vertical < 1) {
      *error = Format("its metadata makes it cover only %.3f x %.3f degrees of the sphere",
                      coverage->horizontal, coverage->vertical);
      return false;
    }
    coverage->yaw = (left + cw / 2) / fw * 360 - 180;
    coverage->pitch = 90 - (top + ch / 2) / fh * 180;
  }
  // The initial view heading is a compass heading like the pose heading,
  // which the full panorama's middle column faces. The picture is turned
  // so that the initial view lies straight ahead. Without one, a crop that
  // does not reach straight ahead (or the horizon) is looked at in its
  // middle: the view would start on the grey beside it.
  // Each wrapped first: two huge headings would differ by infinity.
  const double pose = m.poseHeading.present ? Wrap(m.poseHeading.value) : 0;
  double heading = m.initialHeading.present ? Wrap(m.initialHeading.value) - pose : 0;
  if (!m.initialHeading.present && std::fabs(coverage->yaw) > coverage->horizontal / 2)
    heading = coverage->yaw;
  coverage->yaw = Wrap(coverage->yaw - heading);
  if (m.initialPitch.present && std::fabs(m.initialPitch.value) <= 90) {
    start->hasPitch = true;
    start->pitch = m.initialPitch.value;
  } else if (std::fabs(coverage->pitch) > coverage->vertical / 2) {
    start->hasPitch = true;
    start->pitch = coverage->pitch;
  }
  if (m.initialFov.present && m.initialFov.value > 0 && m.initialFov.value < 180) {
    start->hasFov = true;
    start->fov = m.initialFov.value;
  }
  return true;
}

std::string EscapedText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (u >= 0x20 && u != 0x7F) out += c;
    else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", u);
      out += escape;
    }
  }
  return out;
}

std::string DescribeMetadata(const PanoramaMetadata& m) {
  if (!m.present) return "";
  std::ostringstream out;
  if (!m.projection.empty()) out << "ProjectionType: " << EscapedText(m.projection) << "\n";
  for (const Field& field : kFields) {
    const PanoramaMetadata::Number& number = m.*field.number;
    if (number.present) out << field.name << ": " << number.value << "\n";
  }
  return out.str();
}
