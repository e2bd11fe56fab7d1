// Pictures and files from which the fuzz corpora are made at build time
// (vorit-pack turns them into panoramas and viewers):
//   vorit-fuzz-seeds pictures DIR        small JPEG and PNG pictures (two with photo-sphere
//                                        metadata) and a stand-in viewer
//   vorit-fuzz-seeds plain IN OUT [BYTE] IN descrambled, after an optional leading byte
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/payload.h"
#include "content/scramble.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Succeeds only if each byte was taken and the file also closes cleanly, since buffered data may
// reach the disk only at fclose. The close stands first in the condition, so the file is closed
// even after a short write.
bool WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Appends to the vector without clearing it, so callers pass an empty one. The character is kept
// in an int so that a 0xFF byte is not mistaken for EOF.
bool ReadBytes(const std::string& path, Bytes* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes->push_back(uint8_t(c));
  std::fclose(file);
  return true;
}

// Blue-green-red bands and rings, so that every tile differs.
Bytes Pattern(int width, int height, int channels) {
  // The cast comes first so that the whole product is computed in size_t. Rows are packed without
  // padding, which is why both encoders below are given a row stride of 0.
  Bytes pixels(size_t(width) * height * channels);
  // The sine keeps each value between 7 and 247, so the conversion to a byte cannot wrap. Each
  // channel has its own frequency and phase: the first pixel of a colour picture is 127, 26, 17.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        pixels[(size_t(y) * width + x) * channels + c] =
            uint8_t(127 + 120 * std::sin(0.3 * x * (c + 1) + 0.2 * y - c));
  return pixels;
}

bool WriteJpeg(const std::string& path, int width, int height, bool grey, int subsampling) {
  const Bytes pixels = Pattern(width, height, grey ? 1 : 3);
  tjhandle encoder = tjInitCompress();
  // A null buffer with size 0 makes TurboJPEG allocate the output itself, so it must be released
  // with tjFree and not with free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Quality 80, no flags. A grey picture has no colour planes, so the subsampling argument counts
  // only for colour ones.
  const bool ok = encoder && tjCompress2(encoder, pixels.data(), width, 0, height,
                                         grey ? TJPF_GRAY : TJPF_BGR, &out, &size,
                                         grey ? TJSAMP_GRAY : subsampling, 80, 0) == 0;
  // The output is copied only after a successful compression; otherwise the pointer and size may
  // not describe a picture. The cleanup below runs in either case.
  const bool written = ok && WriteBytes(path, Bytes(out, out + size));
  tjFree(out);
  if (encoder) tjDestroy(encoder);
  return written;
}

bool WritePng(const std::string& path, int width, int height, bool grey) {
  const Bytes pixels = Pattern(width, height, grey ? 1 : 3);
  png_image image;
  // libpng's simplified interface needs the structure zeroed, its opaque pointer above all, and
  // the version set before the write call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// A photo-sphere XMP packet placing a 120 x 60 degree crop.
const char kXmp[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:GPano='http://ns.google.com/photos/1.0/panorama/' "
    "GPano:ProjectionType='equirectangular' GPano:FullPanoWidthPixels='192' "
    "GPano:FullPanoHeightPixels='96' GPano:CroppedAreaImageWidthPixels='64' "
    "GPano:CroppedAreaImageHeightPixels='32' GPano:CroppedAreaLeftPixels='64' "
    "GPano:CroppedAreaTopPixels='16' GPano:PoseHeadingDegrees='40' "
    "GPano:InitialViewHeadingDegrees='70' GPano:InitialViewPitchDegrees='-10' "
    "GPano:InitialHorizontalFOVDegrees='75'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

// Writes the lowest count bytes of the value, most significant first, and drops anything above
// them: 0x0123 with a count of 2 gives 01 23.
void PutBigEndian(Bytes* bytes, uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) bytes->push_back(uint8_t(value >> (8 * i)));
}

// The packet as an APP1 segment right after the start of the picture.
bool AddXmpToJpeg(const std::string& in, const std::string& out) {
  Bytes bytes, segment = {0xFF, 0xE1};
  if (!ReadBytes(in, &bytes) || bytes.size() < 2) return false;
  // The zero byte that ends the APP1 identifier has to be added as a character, because building a
  // string from the literal stops at its terminator.
  const std::string body = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + kXmp;
  // A JPEG segment length counts its own two bytes but not the FF E1 marker, hence the + 2. It has
  // 16 bits, so the body may hold at most 65533 bytes.
  PutBigEndian(&segment, uint32_t(body.size() + 2), 2);
  segment.insert(segment.end(), body.begin(), body.end());
  bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
  return WriteBytes(out, bytes);
}

// The packet as an iTXt chunk right after the header chunk.
bool AddXmpToPng(const std::string& in, const std::string& out) {
  // The 8-byte PNG signature, then the IHDR chunk: 4 bytes of length, 4 of type, 13 of data and 4
  // of checksum make 25.
  constexpr size_t kAfterHeader = 8 + 25;
  Bytes bytes, chunk;
  if (!ReadBytes(in, &bytes) || bytes.size() < kAfterHeader) return false;
  // The chunk type and the keyword run together here. The five zeros end the keyword, say "not
  // compressed" in the flag and method bytes, and end an empty language tag and an empty
  // translated keyword.
  const std::string data = std::string("iTXtXML:com.adobe.xmp") + std::string(5, '\0') + kXmp;
  // A PNG chunk length covers the data alone, so the four letters of the type are taken off. The
  // checksum below covers type and data but not the length.
  PutBigEndian(&chunk, uint32_t(data.size() - 4), 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  PutBigEndian(&chunk, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                      uInt(data.size()))), 4);
  bytes.insert(bytes.begin() + kAfterHeader, chunk.begin(), chunk.end());
  return WriteBytes(out, bytes);
}

// Some bytes standing for the executable, the marker with eight zeros for
// the builder to fill in, and more bytes.
bool WriteViewer(const std::string& path) {
  // The first literal is split because a hex escape takes every hex digit that follows, and the E
  // of ELF is one.
  std::string bytes = "\x7f" "ELF" + std::string(60, 'x') + PayloadMarkerPattern() + "00000000" +
                      std::string(40, 'y');
  return WriteBytes(path, Bytes(bytes.begin(), bytes.end()));
}

// The chain stops at the first failure. The two metadata pictures come last because they are made
// from equirect.jpg and equirect.png, which must be written by then.
int Pictures(const std::string& dir) {
  const bool ok = WriteJpeg(dir + "/equirect.jpg", 64, 32, false, TJSAMP_420) &&
                  WriteJpeg(dir + "/partial.jpg", 48, 16, false, TJSAMP_444) &&
                  WriteJpeg(dir + "/odd.jpg", 33, 17, false, TJSAMP_422) &&
                  WriteJpeg(dir + "/grey.jpg", 31, 9, true, TJSAMP_GRAY) &&
                  WritePng(dir + "/equirect.png", 64, 32, false) &&
                  WritePng(dir + "/grey.png", 24, 12, true) && WriteViewer(dir + "/viewer") &&
                  AddXmpToJpeg(dir + "/equirect.jpg", dir + "/gpano.jpg") &&
                  AddXmpToPng(dir + "/equirect.png", dir + "/gpano.png");
  return ok ? 0 : 1;
}

int Plain(const std::string& in, const std::string& out, const char* leading) {
  Bytes bytes;
  if (!ReadBytes(in, &bytes)) return 1;
  scramble::DescrambleBody(bytes.data(), bytes.size());
  // Inserted after descrambling, so the byte itself stays as given. It is for targets such as
  // fuzz_panorama.cpp, which take their first byte as a choice and scramble only the rest. Only
  // the low eight bits are kept: 256 becomes 0.
  if (leading) bytes.insert(bytes.begin(), uint8_t(std::atoi(leading)));
  return WriteBytes(out, bytes) ? 0 : 1;
}

}  // namespace

// Exit status 2 means a wrong command line, 1 a failed read or write, 0 success.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "pictures") == 0) return Pictures(argv[2]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "plain") == 0)
    return Plain(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  std::fputs("usage: vorit-fuzz-seeds pictures DIR | plain IN OUT [BYTE]\n", stderr);
  return 2;
}
