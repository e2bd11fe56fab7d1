// vorit-make-sample: draws the equirectangular pictures of the built-in
// sample tour, so that the project carries no picture files. Each scene
// shows orientation at a glance: sky and ground, the horizon, a grid every
// 15 degrees, the four directions marked and labelled (the front in red at
// the centre of the starting view) and a marked spot where the tour link to
// the other scene is.
//
//   vorit-make-sample sample|garden FONT.ttf OUT.png
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 4096, kHeight = 2048;
constexpr double kPi = 3.14159265358979323846, kRad = kPi / 180;

// Channels run from 0 to 255 and stay fractional until main rounds them to bytes.
struct Colour {
  double r, g, b;
};
Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// Eases from 0 at edge0 to 1 at edge1. Edges given in falling order reverse it: Smooth(2.6, 2.2,
// x) is 1 up to 2.2, 0.5 at 2.4 and 0 from 2.6. The edges must differ, or the division has no
// meaning.
double Smooth(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

struct Vec {
  double x, y, z;
};
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Unit vector with y up: yaw 0, pitch 0 gives (0, 0, -1), and yaw 90 gives (1, 0, 0). As the
// length is 1, Dot of two such vectors is the cosine of the angle between them.
Vec Direction(double yaw, double pitch) {
  return {std::sin(yaw * kRad) * std::cos(pitch * kRad), std::sin(pitch * kRad),
          -std::cos(yaw * kRad) * std::cos(pitch * kRad)};
}

// Text rendered once into a coverage bitmap.
struct Text {
  int width = 0, height = 0;
  std::vector<float> coverage;
  // Bilinear sample that counts everything outside the bitmap as empty, so Shade need not clip. It
  // takes floor because a plain cast would round -0.5 up to 0 and give a negative weight.
  float At(double x, double y) const {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto get = [&](int xx, int yy) {
      return xx < 0 || yy < 0 || xx >= width || yy >= height ? 0.0f : coverage[size_t(yy) * width + xx];
    };
    return float((1 - fy) * ((1 - fx) * get(x0, y0) + fx * get(x0 + 1, y0)) +
                 fy * ((1 - fx) * get(x0, y0 + 1) + fx * get(x0 + 1, y0 + 1)));
  }
};

// Goes over the text twice: first to add up the advances and size the bitmap, then to draw. Each
// byte is taken as one character code, so UTF-8 sequences would not come out as single letters.
bool RenderText(FT_Face face, const char* text, Text* out) {
  constexpr int kPixels = 120, kMargin = 8;
  FT_Set_Pixel_Sizes(face, 0, kPixels);
  int advance = 0;
  for (const char* c = text; *c; ++c) {
    if (FT_Load_Char(face, FT_ULong(uint8_t(*c)), FT_LOAD_DEFAULT)) return false;
    // FreeType advances are in 1/64 pixel. The drawing pass shortens them the same way, so the pen
    // ends where the measured width expects it.
    advance += int(face->glyph->advance.x >> 6);
  }
  const int ascender = int(face->size->metrics.ascender >> 6);
  // FreeType gives the descender as a negative value below the baseline; the sign is turned to get
  // a depth.
  const int descender = int(-(face->size->metrics.descender >> 6));
  out->width = advance + 2 * kMargin;
  out->height = ascender + descender + 2 * kMargin;
  out->coverage.assign(size_t(out->width) * out->height, 0);
  int pen = kMargin;
  for (const char* c = text; *c; ++c) {
    if (FT_Load_Char(face, FT_ULong(uint8_t(*c)), FT_LOAD_RENDER)) return false;
    const FT_GlyphSlot g = face->glyph;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = pen + g->bitmap_left + int(col);
        // The baseline lies at kMargin + ascender, and bitmap_top counts upwards from it while
        // rows count downwards.
        const int y = kMargin + ascender - g->bitmap_top + int(row);
        if (x >= 0 && y >= 0 && x < out->width && y < out->height)
          out->coverage[size_t(y) * out->width + x] = g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f;
      }
    pen += int(g->advance.x >> 6);
  }
  return true;
}

// A label standing upright in the direction (yaw, pitch), height degrees
// tall, drawn on the plane that touches the sphere there so that it reads
// undistorted in the viewer.
struct Label {
  // Points at text the label does not own; the bitmap stays empty until main calls RenderText.
  const char* text;
  double yaw, pitch, height;
  Colour colour;
  Text bitmap;
};

// A disc in a direction: the markers of the four directions and the link spot.
struct Disc {
  // All in degrees. Shade adds a white rim outside the radius.
  double yaw, pitch, radius;
  Colour colour;
};

struct Scene {
  Colour zenith, horizon, hills, ground, nadir, sun;
  double sunYaw, sunPitch, cloudiness;
  // Discs and then labels are painted in list order, so later entries cover earlier ones.
  std::vector<Disc> discs;
  std::vector<Label> labels;
};

Scene SampleScene() {
  Scene s;
  s.zenith = {40, 90, 185};
  s.horizon = {190, 220, 240};
  s.hills = {70, 120, 110};
  s.ground = {120, 150, 80};
  s.nadir = {60, 80, 45};
  s.sun = {255, 245, 215};
  s.sunYaw = 35;
  s.sunPitch = 40;
  s.cloudiness = 0.55;
  const Colour front = {220, 40, 40}, right = {40, 170, 70}, back = {50, 90, 220}, left = {240, 190, 30};
  // The last disc is the link spot. Its rim ends at -12 - 4 - 0.6 = -16.6 degrees, and its
  // caption, 3 degrees tall around -20, starts at -18.5, so the two stay apart.
  s.discs = {{0, 0, 3, front}, {90, 0, 3, right}, {180, 0, 3, back}, {-90, 0, 3, left},
             {45, -12, 4, {250, 250, 250}}};
  s.labels = {{"FRONT", 0, 9, 6, front, {}},       {"RIGHT", 90, 9, 6, right, {}},
              {"BACK", 180, 9, 6, back, {}},       {"LEFT", -90, 9, 6, left, {}},
              {"UP", 0, 70, 6, {255, 255, 255}, {}}, {"DOWN", 0, -70, 6, {255, 255, 255}, {}},
              {"TO THE GARDEN", 45, -20, 3, {255, 255, 255}, {}}};
  return s;
}

Scene GardenScene() {
  Scene s;
  s.zenith = {45, 35, 100};
  s.horizon = {250, 170, 110};
  s.hills = {60, 60, 95};
  s.ground = {70, 110, 60};
  s.nadir = {30, 50, 30};
  s.sun = {255, 200, 120};
  s.sunYaw = -30;
  s.sunPitch = 6;
  s.cloudiness = 0.35;
  const Colour front = {220, 40, 40}, right = {40, 170, 70}, back = {50, 90, 220}, left = {240, 190, 30};
  // The way back lies opposite the sample's link: 45 + 180 = 225, which is -135.
  s.discs = {{0, 0, 3, front}, {90, 0, 3, right}, {180, 0, 3, back}, {-90, 0, 3, left},
             {-135, -12, 4, {250, 250, 250}}};
  s.labels = {{"GARDEN FRONT", 0, 9, 5, front, {}},  {"RIGHT", 90, 9, 6, right, {}},
              {"BACK", 180, 9, 6, back, {}},         {"LEFT", -90, 9, 6, left, {}},
              {"UP", 0, 70, 6, {255, 255, 255}, {}}, {"DOWN", 0, -70, 6, {255, 255, 255}, {}},
              {"BACK TO THE SAMPLE", -135, -20, 3, {255, 255, 255}, {}}};
  return s;
}

// Smooth value noise in three dimensions, for the clouds.
double Hash(int x, int y, int z) {
  // Unsigned arithmetic makes the overflow wrap in a defined way, for negative cells too. The
  // result lies in 0 to 1 and depends on the cell alone, so neighbouring pixels and different
  // threads agree on it.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(z) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double Noise(double x, double y, double z) {
  const int xi = int(std::floor(x)), yi = int(std::floor(y)), zi = int(std::floor(z));
  // The eased fractions have no slope at the cell borders, which avoids visible creases there.
  const double fx = Smooth(0, 1, x - xi), fy = Smooth(0, 1, y - yi), fz = Smooth(0, 1, z - zi);
  double value = 0;
  for (int k = 0; k < 8; ++k) {
    // The bits of k pick one of the eight corners: k = 5 is dx 1, dy 0, dz 1. The corner weights
    // add up to 1, so the noise stays within 0 to 1.
    const int dx = k & 1, dy = k >> 1 & 1, dz = k >> 2;
    value += Hash(xi + dx, yi + dy, zi + dz) * (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
  }
  return value;
}
// Sampling by direction instead of by yaw and pitch leaves no seam at yaw 180 and no pinching at
// the poles. The larger factor on y flattens the clouds. The five amplitudes add up to 0.96875,
// the highest possible sum.
double Clouds(Vec d) {
  double sum = 0, amplitude = 0.5, scale = 3;
  for (int octave = 0; octave < 5; ++octave, amplitude *= 0.5, scale *= 2.1)
    sum += amplitude * Noise(d.x * scale + 11, d.y * scale * 2.5, d.z * scale - 7);
  return sum;
}

// Distant hills along the horizon, degrees above it.
double HillHeight(double yaw) {
  const double y = yaw * kRad;
  // Whole multiples of the yaw make the outline meet itself at -180 and 180. The sum stays between
  // -1 and 5.4 degrees.
  return 2.2 + 1.6 * std::sin(3 * y + 0.5) + 1.1 * std::sin(7 * y + 2) + 0.5 * std::sin(17 * y);
}

Colour Background(const Scene& s, double yaw, double pitch, Vec d) {
  if (pitch > HillHeight(yaw)) {
    // Where the hill line dips below 0, slightly negative pitches get here; without the clamp, pow
    // would return NaN for them.
    Colour c = Mix(s.horizon, s.zenith, std::pow(std::clamp(pitch / 90, 0.0, 1.0), 0.55));
    // Clouds fade in over the first 12 degrees above the horizon.
    const double cloud = Smooth(0.45, 0.75, Clouds(d)) * s.cloudiness * Smooth(0, 12, pitch);
    c = Mix(c, {250, 250, 252}, cloud);
    // Rounding can push the dot product just past 1, where acos would return NaN.
    const double sunAngle = std::acos(std::clamp(Dot(d, Direction(s.sunYaw, s.sunPitch)), -1.0, 1.0)) / kRad;
    // A wide glow, about 0.2 strong at 12 degrees from the sun; the next line lays the sun's disc
    // over it.
    c = Mix(c, s.sun, 0.55 * std::exp(-sunAngle / 12));
    return Mix(c, s.sun, Smooth(2.6, 2.2, sunAngle));
  }
  // Haze is strongest at the foot of the hills. The divisor 6 is above the highest hill, 5.4, so
  // the share never turns negative.
  if (pitch > 0) return Mix(s.hills, s.horizon, 0.25 * (1 - pitch / 6));
  return Mix(s.ground, s.nadir, std::pow(-pitch / 90, 0.7));
}

// Grid lines every 15 degrees, the horizon brighter; width in degrees of
// arc, softened over one picture pixel.
double GridCover(double yaw, double pitch) {
  const double pixel = 360.0 / kWidth;
  // Distance to the nearest multiple of 15: a pitch of 37 is 7 away from 30.
  const double pitchOff = std::fabs(pitch - 15 * std::round(pitch / 15));
  // A degree of yaw covers less arc towards the poles; the cosine keeps the lines equally wide on
  // the sphere.
  const double yawOff = std::fabs(yaw - 15 * std::round(yaw / 15)) * std::cos(pitch * kRad);
  // Taking the larger cover keeps crossings as bright as single lines. The yaw lines fade out
  // between 70 and 80 degrees of pitch, where they crowd together.
  const double line = std::max(Smooth(0.12 + pixel, 0.12, pitchOff),
                               Smooth(0.12 + pixel, 0.12, yawOff) * Smooth(80, 70, std::fabs(pitch)));
  return line;
}

Colour Shade(const Scene& s, int column, int row) {
  // Takes pixel centres: column 0 is about -179.96 degrees, and yaw 0 falls between columns 2047
  // and 2048, the middle of the picture.
  const double yaw = (column + 0.5) / kWidth * 360 - 180;
  const double pitch = 90 - (row + 0.5) / kHeight * 180;
  const Vec d = Direction(yaw, pitch);
  Colour c = Background(s, yaw, pitch, d);
  c = Mix(c, pitch > 0 ? Colour{255, 255, 255} : Colour{235, 240, 210}, 0.35 * GridCover(yaw, pitch));
  const double pixel = 360.0 / kWidth;
  c = Mix(c, {255, 255, 255}, 0.8 * Smooth(0.25 + pixel, 0.25, std::fabs(pitch)));  // the horizon
  for (const Disc& disc : s.discs) {
    const double angle = std::acos(std::clamp(Dot(d, Direction(disc.yaw, disc.pitch)), -1.0, 1.0)) / kRad;
    // The white disc goes first and is 0.6 degrees larger, so the coloured one on top leaves it
    // showing as a rim.
    c = Mix(c, {255, 255, 255}, Smooth(disc.radius + 0.6 + pixel, disc.radius + 0.6, angle));
    c = Mix(c, disc.colour, Smooth(disc.radius + pixel, disc.radius, angle));
  }
  for (const Label& label : s.labels) {
    const Vec f = Direction(label.yaw, label.pitch);
    const double facing = Dot(d, f);
    // Skips directions more than about 25.8 degrees from the label's centre, which a label has to
    // fit within. It also keeps the divisions below away from zero and from the mirrored image
    // behind the viewer.
    if (facing < 0.9) continue;
    // With f, r and u form a right-angled frame; r has no vertical part, so the text stays level
    // at any pitch.
    const Vec r = {std::cos(label.yaw * kRad), 0, std::sin(label.yaw * kRad)};
    const Vec u = {-std::sin(label.yaw * kRad) * std::sin(label.pitch * kRad), std::cos(label.pitch * kRad),
                   std::cos(label.yaw * kRad) * std::sin(label.pitch * kRad)};
    // Degrees on the touching plane, then bitmap pixels.
    const double scale = label.bitmap.height / label.height;
    // Dividing by facing projects onto the touching plane. The label's height spans the whole
    // bitmap, margins included, so the letters themselves are somewhat smaller.
    const double x = Dot(d, r) / facing / kRad * scale + label.bitmap.width / 2.0;
    // Subtracted because bitmap rows run downwards while u points up.
    const double y = label.bitmap.height / 2.0 - Dot(d, u) / facing / kRad * scale;
    // Sampling 4 pixels up and left makes the shadow fall down and right. It is mixed in first so
    // that the letters cover it.
    const double shadow = label.bitmap.At(x - 4, y - 4);
    c = Mix(c, {20, 20, 30}, 0.6 * shadow);
    c = Mix(c, label.colour, label.bitmap.At(x, y));
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "sample") != 0 && std::strcmp(argv[1], "garden") != 0)) {
    std::fputs("usage: vorit-make-sample sample|garden FONT.ttf OUT.png\n", stderr);
    return 2;
  }
  Scene scene = std::strcmp(argv[1], "sample") == 0 ? SampleScene() : GardenScene();
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[2], 0, &face)) {
    std::fprintf(stderr, "vorit-make-sample: cannot load the font %s\n", argv[2]);
    return 1;
  }
  // Done before any thread starts: a face has a single glyph slot that each load overwrites.
  // Afterwards the workers only read the bitmaps.
  for (Label& label : scene.labels)
    if (!RenderText(face, label.text, &label.bitmap)) {
      std::fprintf(stderr, "vorit-make-sample: cannot render \"%s\"\n", label.text);
      return 1;
    }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  // Hands out rows: fetch_add gives each row to one worker, so no two threads write the same bytes
  // and no lock is needed.
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  // hardware_concurrency may return 0, hence the minimum of one worker.
  for (unsigned w = 0; w < std::max(1u, std::thread::hardware_concurrency()); ++w)
    workers.emplace_back([&] {
      for (int row; (row = next.fetch_add(1)) < kHeight;)
        for (int column = 0; column < kWidth; ++column) {
          const Colour c = Shade(scene, column, row);
          uint8_t* p = &pixels[(size_t(row) * kWidth + column) * 3];
          // Clamped first, since a value outside 0 to 255 would wrap when converted to a byte.
          p[0] = uint8_t(std::lround(std::clamp(c.r, 0.0, 255.0)));
          p[1] = uint8_t(std::lround(std::clamp(c.g, 0.0, 255.0)));
          p[2] = uint8_t(std::lround(std::clamp(c.b, 0.0, 255.0)));
        }
    });
  // The picture is complete only after this, and destroying a thread still joinable would end the
  // program.
  for (std::thread& t : workers) t.join();

  png_image image;
  // libpng's simplified interface expects the structure cleared and the version set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  // The zeros mean no conversion to 8 bits and tightly packed rows, matching the layout of pixels;
  // there is no colour map.
  if (!png_image_write_to_file(&image, argv[3], 0, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "vorit-make-sample: cannot write %s: %s\n", argv[3], image.message);
    return 1;
  }
  return 0;
}
