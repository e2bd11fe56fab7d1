// The rendering operations on OpenGL 2.1 (compatibility profile, fixed
// function) through SDL.
//
// A frame that draws no clear builds on the previous one, as the viewer
// expects (tiles still loading show what the previous frame left). Where
// the window's back buffer keeps its picture across a swap (tested when the
// context is made) and has the requested size, frames draw straight into
// it. Otherwise they draw into an offscreen colour buffer of the requested
// size that presenting copies to the window, stretched when the window's
// size differs. Device states are recorded by the setters and given to GL
// before the next draw.
//
// The device's conventions are kept: matrices are row-vector matrices stored
// row after row (equal to GL's column-major layout of the transposed matrix),
// projected depth runs from 0 to 1, pixel centres lie on whole screen
// coordinates and the winding of a triangle is judged as seen on the screen.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/linux/platform_sdl.h"
#include "render/debug_font.h"
#include "render/render.h"
#include "render/render_gl_readback.h"

namespace rnd {

namespace {

// Without a query for texture memory (GL has no portable one), the total is
// this budget, grown to what the viewer's textures take when they exceed it.
constexpr uint64_t kTextureMemoryBudget = 256u << 20;
constexpr uint32_t kFallbackMaxTextureSize = 2048;
constexpr float kAnisotropyDegree = 2;

struct DeviceState {
  uint32_t cullMode = kCullCCW;
  bool blend = false;
  uint32_t srcBlend = kBlendOne, destBlend = kBlendZero;
  bool alphaTest = false;
  uint32_t alphaFunc = kCmpAlways, alphaRef = 0;
  bool colorKey = false;
  bool dither = false;
  uint32_t colorOp = kTopModulate, colorArg1 = kTaTexture, colorArg2 = kTaCurrent;
  uint32_t alphaOp = kTopSelectArg1, alphaArg1 = kTaTexture, alphaArg2 = kTaCurrent;
  uint32_t magFilter = kFilterValuePoint, minFilter = kFilterValuePoint;
  uint32_t mipFilter = kFilterValuePoint;
  uint32_t address = 1;  // wrap
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Texture* texture = nullptr;
};

// The sampler parameters last given to one GL texture object.
struct SamplerParameters {
  GLint minFilter = GL_NEAREST, magFilter = GL_NEAREST, wrap = GL_REPEAT;
  GLfloat anisotropy = 1;
};

struct FramebufferFunctions {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
};

// How the driver tells its free memory, if it does.
enum class MemoryQuery { kNone, kNvx, kAti };

struct DeviceInfo {
  char name[256];
  uint32_t maxTextureSize;
};

int g_initializeCount = 0;

}  // namespace

struct Device { Context* context; };
struct Direct3D { Context* context; };
struct DirectDraw { Context* context; };

struct Texture {
  Context* context;  // none once its context is gone (GL deleted the object with it)
  GLuint name;
  uint32_t width, height, levels;
  uint32_t format;   // kFormatR5G6B5 or kFormatR8G8B8
  bool keyed;        // texels within [keyLow, keyHigh] get alpha 0
  uint32_t keyLow, keyHigh;
  uint64_t bytes;
  SamplerParameters sampler;
};

struct Context {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  uint32_t width = 0, height = 0;
  bool setDisplayMode = false;  // full screen in a display mode of our choosing
  FramebufferFunctions fb = {};
  bool framebuffers = false;    // the functions above are there
  GLuint framebuffer = 0;       // the offscreen target, made when a frame first needs it
  GLuint colourBuffer = 0;
  bool backBufferKept = false;  // the window's back buffer keeps its picture across a swap
  bool drawingOffscreen = false;  // the frame in progress draws into the offscreen target
  bool frameStarted = false;
  PresentFigures figures = {};
  uint32_t clearColor = 0;
  int swapInterval = -1;
  bool anisotropic = false;
  MemoryQuery memoryQuery = MemoryQuery::kNone;
  bool stateDirty = true;
  DeviceState state;
  std::vector<Texture*> textures;
  uint64_t textureBytes = 0;
  // One buffer for every level's conversion, a strip at a time: a fresh one
  // per tile cost page faults worth a good part of the upload. It grows to
  // the largest strip converted and goes with the context.
  std::unique_ptr<uint8_t[]> conversion;
  uint64_t conversionBytes = 0;
  GLuint fontTextures[kDebugFontCount] = {};
  Device device{this};
  Direct3D direct3D{this};
  DirectDraw directDraw{this};
};

namespace {

bool HasExtension(const char* name) {
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const size_t length = std::strlen(name);
  for (const char* at = extensions; at && (at = std::strstr(at, name)); at += length) {
    if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0)) return true;
  }
  return false;
}

void RequestCompatibilityContext() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

void ReadDeviceInfo(DeviceInfo* info) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer && *renderer) std::snprintf(info->name, sizeof info->name, "%s", renderer);
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  if (size > 0) info->maxTextureSize = static_cast<uint32_t>(size);
}

// The one device: the GL renderer behind SDL. Read once, from the current
// context or from a hidden probe window, so that every description agrees.
const DeviceInfo& TheDevice() {
  static DeviceInfo info = {"OpenGL (SDL)", kFallbackMaxTextureSize};
  static bool known = false;
  if (known) return info;
  known = true;
  if (SDL_GL_GetCurrentContext()) {
    ReadDeviceInfo(&info);
    return info;
  }
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return info;
  RequestCompatibilityContext();
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext gl = probe ? SDL_GL_CreateContext(probe) : nullptr;
  if (gl) {
    ReadDeviceInfo(&info);
    SDL_GL_MakeCurrent(probe, nullptr);
    SDL_GL_DeleteContext(gl);
  }
  if (probe) SDL_DestroyWindow(probe);
  return info;
}

void MakeCurrent(Context* context) {
  if (SDL_GL_GetCurrentContext() != context->gl) SDL_GL_MakeCurrent(context->window, context->gl);
}

// --- State translation -------------------------------------------------------

GLenum BlendFactor(uint32_t blend) {
  switch (blend) {
    case kBlendZero: return GL_ZERO;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

GLenum CompareFunction(uint32_t func) {
  switch (func) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Stage 0 reads "current" as the diffuse colour.
GLint CombinerSource(uint32_t arg) {
  return (arg & 0xF) == kTaTexture ? GL_TEXTURE : GL_PRIMARY_COLOR;
}

void ApplyCombiner(GLenum combine, GLenum source0, GLenum source1, uint32_t op, uint32_t arg1,
                   uint32_t arg2) {
  switch (op) {
    case kTopDisable:
      glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, source0, GL_PRIMARY_COLOR);
      break;
    case kTopSelectArg1:
    case kTopSelectArg2:
      glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, source0, CombinerSource(op == kTopSelectArg1 ? arg1 : arg2));
      break;
    default:
      glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, source0, CombinerSource(arg1));
      glTexEnvi(GL_TEXTURE_ENV, source1, CombinerSource(arg2));
      break;
  }
}

// Without a texture, or with stage 0 disabled, fragments take the diffuse
// colour of the vertices.
void ApplyTextureStage(const DeviceState& s) {
  if (!s.texture || s.colorOp == kTopDisable) {
    glDisable(GL_TEXTURE_2D);
    return;
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, s.texture->name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  ApplyCombiner(GL_COMBINE_RGB, GL_SRC0_RGB, GL_SRC1_RGB, s.colorOp, s.colorArg1, s.colorArg2);
  ApplyCombiner(GL_COMBINE_ALPHA, GL_SRC0_ALPHA, GL_SRC1_ALPHA, s.alphaOp, s.alphaArg1,
                s.alphaArg2);
}

// Colour keying drops the texels of the key, which carry alpha 0.
void ApplyAlphaTest(const DeviceState& s) {
  if (s.alphaTest) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(CompareFunction(s.alphaFunc), static_cast<GLfloat>(s.alphaRef & 0xFF) / 255.0f);
  } else if (s.colorKey && s.texture && s.texture->keyed && s.colorOp != kTopDisable) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
  } else {
    glDisable(GL_ALPHA_TEST);
  }
}

// The cull mode names the winding that is dropped, as seen on the screen;
// GL names the winding that is kept (its front face) and culls the back.
void ApplyCulling(uint32_t cullMode) {
  if (cullMode != kCullCW && cullMode != kCullCCW) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(cullMode == kCullCW ? GL_CCW : GL_CW);
}

void ApplyState(Context* context) {
  const DeviceState& s = context->state;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  ApplyCulling(s.cullMode);
  if (s.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(BlendFactor(s.srcBlend), BlendFactor(s.destBlend));
  } else {
    glDisable(GL_BLEND);
  }
  if (s.dither) {
    glEnable(GL_DITHER);
  } else {
    glDisable(GL_DITHER);
  }
  ApplyTextureStage(s);
  ApplyAlphaTest(s);
  context->stateDirty = false;
}

GLint WrapMode(uint32_t address) {
  switch (address) {
    case 2: return GL_MIRRORED_REPEAT;
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

SamplerParameters WantedSampler(const DeviceState& s) {
  SamplerParameters p;
  const bool linear = s.minFilter == kFilterValueLinear || s.minFilter == kFilterValueThird;
  if (s.mipFilter == kFilterValueLinear) {
    p.minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else if (s.mipFilter == kFilterValueThird) {
    p.minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  } else {
    p.minFilter = linear ? GL_LINEAR : GL_NEAREST;
  }
  p.magFilter = s.magFilter == kFilterValuePoint ? GL_NEAREST : GL_LINEAR;
  p.wrap = WrapMode(s.address);
  p.anisotropy = s.minFilter == kFilterValueThird ? kAnisotropyDegree : 1;
  return p;
}

// Filters and addressing are states of the stage here and of the texture
// object in GL: the bound texture takes them before each draw.
void ApplySampler(Context* context) {
  Texture* texture = context->state.texture;
  if (!texture) return;
  const SamplerParameters want = WantedSampler(context->state);
  SamplerParameters& have = texture->sampler;
  glBindTexture(GL_TEXTURE_2D, texture->name);
  if (have.minFilter != want.minFilter)
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, want.minFilter);
  if (have.magFilter != want.magFilter)
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, want.magFilter);
  if (have.wrap != want.wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, want.wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, want.wrap);
  }
  if (context->anisotropic && have.anisotropy != want.anisotropy)
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, want.anisotropy);
  have = want;
}

// --- Transforms ----------------------------------------------------------------

// An edge that runs exactly through pixel centres covers them on the device
// when it is a top or left edge. GL decides such ties in its own, y-up
// orientation, so the top row of a full-screen quad went missing; moving
// everything up and left by a small fraction of a pixel settles every tie
// the device's way.
constexpr float kTieBreak = 1.0f / 64;

// Turns the device's clip space into GL's: depth from [0, w] to [-w, w], and
// half a pixel right and down so that the device's pixel centres (whole
// screen coordinates) land on GL's (half-way between them).
void LoadDeviceClipCorrection(const Context* context) {
  const float halfX = (1.0f - 2 * kTieBreak) / static_cast<float>(context->width);
  const float halfY = (1.0f - 2 * kTieBreak) / static_cast<float>(context->height);
  const float correction[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, halfX, -halfY, -1, 1};
  glLoadMatrixf(correction);
}

void LoadSceneTransforms(const Context* context) {
  glMatrixMode(GL_PROJECTION);
  LoadDeviceClipCorrection(context);
  glMultMatrixf(context->state.projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(context->state.view);
  glMultMatrixf(context->state.world);
}

// Pre-transformed vertices: x and y in pixels from the top-left corner, z in
// [0, 1], device pixel centres.
void LoadScreenTransforms(const Context* context) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double w = context->width, h = context->height;
  glOrtho(-0.5 + kTieBreak, w - 0.5 + kTieBreak, h - 0.5 + kTieBreak, -0.5 + kTieBreak, 0, -1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// GL's own pixel grid, for the debug text: texel-exact glyphs.
void LoadPixelTransforms(const Context* context) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, context->width, context->height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void EmitDiffuse(uint32_t argb) {
  glColor4ub(static_cast<GLubyte>(argb >> 16), static_cast<GLubyte>(argb >> 8),
             static_cast<GLubyte>(argb), static_cast<GLubyte>(argb >> 24));
}

// Position times w = 1/rhw, so that GL interpolates as the device does.
void EmitScreenPosition(float x, float y, float z, float rhw) {
  const float w = rhw > 0 ? 1.0f / rhw : 1.0f;
  glVertex4f(x * w, y * w, z * w, w);
}

void EmitVertices(uint32_t fvf, const void* vertices, uint32_t count) {
  if (fvf == kFvfTexturedVertex) {
    const auto* v = static_cast<const TexturedVertex*>(vertices);
    glColor4ub(255, 255, 255, 255);
    for (uint32_t i = 0; i < count; ++i) {
      glTexCoord2f(v[i].u, v[i].v);
      glVertex3f(v[i].x, v[i].y, v[i].z);
    }
  } else if (fvf == kFvfScreenVertex) {
    const auto* v = static_cast<const ScreenVertex*>(vertices);
    for (uint32_t i = 0; i < count; ++i) {
      EmitDiffuse(v[i].diffuse);
      EmitScreenPosition(v[i].x, v[i].y, v[i].z, v[i].rhw);
    }
  } else {
    const auto* v = static_cast<const ScreenTexVertex*>(vertices);
    for (uint32_t i = 0; i < count; ++i) {
      EmitDiffuse(v[i].diffuse);
      glTexCoord2f(v[i].u, v[i].v);
      EmitScreenPosition(v[i].x, v[i].y, v[i].z, v[i].rhw);
    }
  }
}

// --- Context set-up ------------------------------------------------------------

template <typename F>
bool LoadFunction(F* function, const char* name) {
  *function = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  return *function != nullptr;
}

bool LoadFramebufferFunctions(FramebufferFunctions* f) {
  return LoadFunction(&f->genFramebuffers, "glGenFramebuffers") &&
         LoadFunction(&f->bindFramebuffer, "glBindFramebuffer") &&
         LoadFunction(&f->genRenderbuffers, "glGenRenderbuffers") &&
         LoadFunction(&f->bindRenderbuffer, "glBindRenderbuffer") &&
         LoadFunction(&f->renderbufferStorage, "glRenderbufferStorage") &&
         LoadFunction(&f->framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
         LoadFunction(&f->checkFramebufferStatus, "glCheckFramebufferStatus") &&
         LoadFunction(&f->blitFramebuffer, "glBlitFramebuffer");
}

// The offscreen target, made on first need and kept with the context.
// Where framebuffer objects are missing, drawing goes to the window's back
// buffer (whose content a swap may not keep).
bool MakeOffscreenTarget(Context* c) {
  if (c->framebuffer) return true;
  if (!c->framebuffers) return false;
  const FramebufferFunctions& f = c->fb;
  f.genFramebuffers(1, &c->framebuffer);
  f.genRenderbuffers(1, &c->colourBuffer);
  f.bindRenderbuffer(GL_RENDERBUFFER, c->colourBuffer);
  f.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(c->width),
                        static_cast<GLsizei>(c->height));
  f.bindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
  f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            c->colourBuffer);
  if (f.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    f.bindFramebuffer(GL_FRAMEBUFFER, 0);
    c->framebuffer = 0;
    return false;
  }
  f.bindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

bool WindowFitsTarget(const Context* c) {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(c->window, &width, &height);
  return static_cast<uint32_t>(width) == c->width && static_cast<uint32_t>(height) == c->height;
}

bool SamePixel(const GLubyte* rgb, const GLfloat* colour) {
  for (int i = 0; i < 3; ++i)
    if (rgb[i] != static_cast<GLubyte>(colour[i] * 255 + 0.5f)) return false;
  return true;
}

// Whether the window's back buffer still holds the last picture after a
// swap: GL leaves it open, so it is tried. Three near-black pictures are
// presented one after another (dark enough not to be seen, exact in 16
// bits); the back buffer must then hold the last one. Drivers that hand
// out another buffer after a swap show an older picture or none.
bool BackBufferKeepsPicture(Context* c) {
  if (!WindowFitsTarget(c)) return false;
  const GLfloat colours[3][3] = {{8 / 255.f, 0, 0}, {0, 8 / 255.f, 0}, {0, 0, 8 / 255.f}};
  for (const GLfloat* colour : colours) {
    glClearColor(colour[0], colour[1], colour[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(c->window);
  }
  const GLint right = static_cast<GLint>(c->width) - 1, top = static_cast<GLint>(c->height) - 1;
  const GLint points[3][2] = {{0, 0}, {right / 2, top / 2}, {right, top}};
  bool kept = true;
  for (const GLint* point : points) {
    GLubyte rgb[3] = {0, 0, 0};
    glReadPixels(point[0], point[1], 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    kept = kept && SamePixel(rgb, colours[2]);
  }
  // The window shows black again, as a fresh context does.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(c->window);
  return kept && glGetError() == GL_NO_ERROR;
}

// VORIT_OFFSCREEN_FRAMES=1 draws every frame offscreen, as the layer did
// before it drew into the window: for comparing the two (vorit-bench
// frame) and for a driver that keeps the back buffer in the test only.
bool OffscreenFramesAsked() {
  const char* value = std::getenv("VORIT_OFFSCREEN_FRAMES");
  return value && *value && std::strcmp(value, "0") != 0;
}

void ChooseRenderTarget(Context* c) {
  FramebufferFunctions& f = c->fb;
  c->framebuffers = HasExtension("GL_ARB_framebuffer_object") && LoadFramebufferFunctions(&f);
  c->backBufferKept = !OffscreenFramesAsked() && BackBufferKeepsPicture(c);
  c->drawingOffscreen = !c->backBufferKept && MakeOffscreenTarget(c);
  if (c->drawingOffscreen) f.bindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
}

// The first drawing of a frame picks its target: the window's back buffer
// where it keeps the last picture and has the target's size, else the
// offscreen target. When the target changes, the last picture comes along.
void StartFrame(Context* c) {
  if (c->frameStarted) return;
  c->frameStarted = true;
  const bool offscreen = !(c->backBufferKept && WindowFitsTarget(c)) && MakeOffscreenTarget(c);
  if (offscreen == c->drawingOffscreen) return;
  const FramebufferFunctions& f = c->fb;
  if (offscreen) {
    // The last picture was presented from the back buffer, which kept it.
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(c->window, &width, &height);
    f.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    f.bindFramebuffer(GL_DRAW_FRAMEBUFFER, c->framebuffer);
    f.blitFramebuffer(0, 0, width, height, 0, 0, static_cast<GLint>(c->width),
                      static_cast<GLint>(c->height), GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  // Going back to the window needs nothing: the last presentation copied the
  // offscreen picture into the back buffer, which kept it.
  f.bindFramebuffer(GL_FRAMEBUFFER, offscreen ? c->framebuffer : 0);
  c->drawingOffscreen = offscreen;
}

// The device's back buffer has no alpha: destination alpha reads as one.
void InitialiseTarget(Context* c) {
  glViewport(0, 0, static_cast<GLsizei>(c->width), static_cast<GLsizei>(c->height));
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // Uploads and read-backs are tightly packed rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

bool SameSize(const SDL_DisplayMode& mode, uint32_t width, uint32_t height) {
  return static_cast<uint32_t>(mode.w) == width && static_cast<uint32_t>(mode.h) == height;
}

// Full screen at the desktop's own size. Under a window manager it is the
// manager's full-screen state (_NET_WM_STATE_FULLSCREEN), so that the
// desktop goes on working around the viewer: Alt-Tab brings other windows
// over it, and it is full screen again when it comes back. Without one the
// request would change nothing: the window drops its frame and covers the
// screen itself.
void CoverDesktop(Context* c, int display, const SDL_DisplayMode& desktop) {
  if (plat::HasWindowManager()) {
    SDL_SetWindowFullscreen(c->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_Rect bounds = {0, 0, desktop.w, desktop.h};
  SDL_GetDisplayBounds(display, &bounds);
  SDL_SetWindowFullscreen(c->window, 0);
  SDL_SetWindowBordered(c->window, SDL_FALSE);
  SDL_SetWindowPosition(c->window, bounds.x, bounds.y);
  SDL_SetWindowSize(c->window, desktop.w, desktop.h);
}

// Full screen: at the desktop's own size the desktop's full screen;
// otherwise a display mode of that size, or failure.
HRESULT EnterFullScreen(Context* c) {
  // An adopted window (xscreensaver's) already covers the screen it owns.
  if (SDL_GetWindowFlags(c->window) & SDL_WINDOW_FOREIGN) return kOk;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(c->window));
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(display, &desktop) == 0 && SameSize(desktop, c->width, c->height)) {
    CoverDesktop(c, display, desktop);
    return kOk;
  }
  const int modes = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < modes; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, i, &mode) != 0 || !SameSize(mode, c->width, c->height))
      continue;
    if (SDL_SetWindowDisplayMode(c->window, &mode) == 0 &&
        SDL_SetWindowFullscreen(c->window, SDL_WINDOW_FULLSCREEN) == 0) {
      c->setDisplayMode = true;
      return kOk;
    }
    SDL_SetWindowFullscreen(c->window, 0);
    return kUnsupported;
  }
  return kInvalidMode;
}

// The window takes the requested size; a foreign window (screen-saver
// preview) keeps its own and shows the target stretched.
HRESULT PrepareWindow(Context* c, bool fullScreen) {
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(c->window, &windowWidth, &windowHeight);
  if (c->width == 0 || c->width == kDefault) c->width = static_cast<uint32_t>(windowWidth);
  if (c->height == 0 || c->height == kDefault) c->height = static_cast<uint32_t>(windowHeight);
  if (c->width == 0 || c->height == 0) return kInvalidArg;
  if (fullScreen) return EnterFullScreen(c);
  const uint32_t flags = SDL_GetWindowFlags(c->window);
  if (flags & SDL_WINDOW_FOREIGN) return kOk;
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP)
    SDL_SetWindowFullscreen(c->window, 0);
  SDL_SetWindowSize(c->window, static_cast<int>(c->width), static_cast<int>(c->height));
  return kOk;
}

void DetachTextures(Context* context) {
  for (Texture* texture : context->textures) texture->context = nullptr;
  context->textures.clear();
}

// --- Textures --------------------------------------------------------------------

uint32_t LevelEdge(uint32_t edge, uint32_t level) { return std::max(1u, edge >> level); }

uint32_t FullChainLength(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  for (uint32_t edge = std::max(width, height); edge > 1; edge >>= 1) ++levels;
  return levels;
}

uint64_t StoredBytesPerTexel(const Texture& t) {
  if (t.keyed) return 4;
  return t.format == kFormatR5G6B5 ? 2 : 3;
}

GLint InternalFormat(const Texture& t) {
  if (t.keyed) return GL_RGBA8;
  return t.format == kFormatR5G6B5 ? GL_RGB565 : GL_RGB8;
}

HRESULT CreateTextureObject(Context* context, uint32_t width, uint32_t height, uint32_t levels,
                            uint32_t format, bool keyed, uint32_t keyLow, uint32_t keyHigh,
                            Texture** result) {
  auto* texture = new (std::nothrow) Texture{context, 0, width, height, levels, format, keyed,
                                             keyLow, keyHigh, 0, {}};
  if (!texture) return kOutOfMemory;
  MakeCurrent(context);
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &texture->name);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  for (uint32_t level = 0; level < levels; ++level) {
    const uint32_t w = LevelEdge(width, level), h = LevelEdge(height, level);
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), InternalFormat(*texture),
                 static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    texture->bytes += uint64_t{w} * h * StoredBytesPerTexel(*texture);
  }
  context->stateDirty = true;  // the binding changed behind the recorded state
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture->name);
    delete texture;
    return kOutOfMemory;
  }
  context->textures.push_back(texture);
  context->textureBytes += texture->bytes;
  *result = texture;
  return kOk;
}

// Source pixel of each target column (or row): point sampling at the
// target texel's centre.
void PointSamples(uint32_t sourceEdge, uint32_t targetEdge, uint32_t* samples) {
  const uint64_t twiceTarget = uint64_t{2} * targetEdge;
  for (uint32_t i = 0; i < targetEdge; ++i)
    samples[i] = static_cast<uint32_t>((uint64_t{2} * i + 1) * sourceEdge / twiceTarget);
}

// The source of one strip of a level: rows[y] is the source row of the
// strip's row y.
struct LevelSource {
  const uint8_t* pixels;
  uint32_t pitch;
  const uint32_t* columns;
  const uint32_t* rows;
  const uint8_t* At(uint32_t x, uint32_t y) const {
    return pixels + uint64_t{rows[y]} * pitch + uint64_t{columns[x]} * 3;
  }
};

uint16_t To565(const uint8_t* bgr) {
  return static_cast<uint16_t>(((bgr[2] >> 3) << 11) | ((bgr[1] >> 2) << 5) | (bgr[0] >> 3));
}

// The texel as the surface stores it, for the colour key: 5-6-5 bits or
// 0xRRGGBB.
uint32_t StoredValue(const Texture& t, const uint8_t* bgr) {
  if (t.format == kFormatR5G6B5) return To565(bgr);
  return (uint32_t{bgr[2]} << 16) | (uint32_t{bgr[1]} << 8) | bgr[0];
}

// A picture of its level's size, row by row (tiles mostly come packed from
// their decoding threads instead). The window's thread converts while the
// decoding threads wait for it, so the loop is built for wider vector units
// too where the processor has them (several times faster than the plain
// build).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
__attribute__((target_clones("avx2", "ssse3", "default"), optimize("O3")))
#endif
void Convert565Rows(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height,
                    uint16_t* out) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* bgr = pixels + uint64_t{y} * pitch;
    uint16_t* row = out + uint64_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) row[x] = To565(bgr + 3 * x);
  }
}

void Convert565(const LevelSource& source, uint32_t width, uint32_t height, bool sameSize,
                uint16_t* out) {
  if (sameSize) {
    Convert565Rows(source.pixels + uint64_t{source.rows[0]} * source.pitch, source.pitch, width,
                   height, out);
    return;
  }
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) *out++ = To565(source.At(x, y));
}

void ConvertBgr(const LevelSource& source, uint32_t width, uint32_t height, uint8_t* out) {
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x, out += 3) std::memcpy(out, source.At(x, y), 3);
  }
}

uint8_t Expand(uint32_t value, int bits) {
  return static_cast<uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

// Keyed textures hold RGBA: the colour as the surface format keeps it
// (5-6-5 values widened again) and alpha 0 for the key.
void ConvertKeyed(const Texture& t, const LevelSource& source, uint32_t width, uint32_t height,
                 uint8_t* out) {
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      const uint8_t* bgr = source.At(x, y);
      const uint32_t value = StoredValue(t, bgr);
      if (t.format == kFormatR5G6B5) {
        out[0] = Expand(value >> 11, 5);
        out[1] = Expand((value >> 5) & 0x3F, 6);
        out[2] = Expand(value & 0x1F, 5);
      } else {
        out[0] = bgr[2], out[1] = bgr[1], out[2] = bgr[0];
      }
      out[3] = value >= t.keyLow && value <= t.keyHigh ? 0 : 255;
    }
  }
}

// Levels are converted and uploaded in strips of about this many bytes: the
// strip stays in the processor's cache between the two, and the buffer
// stays small beside the textures.
constexpr uint64_t kStripBytes = 256 << 10;

uint8_t* ConversionBuffer(Context* context, uint64_t bytes) {
  if (bytes > context->conversionBytes) {
    context->conversion.reset();  // the old one goes first: never both at once
    context->conversion.reset(new (std::nothrow) uint8_t[bytes]);
    context->conversionBytes = context->conversion ? bytes : 0;
  }
  return context->conversion.get();
}

// Blue-green-red rows padded to 4 bytes, as the decoders give them, go to a
// 24-bit level of their own size as they are, and packed 5-6-5 rows to a
// 16-bit one: no copy on the way.
HRESULT UploadAsItIs(Texture* t, uint32_t level, const uint8_t* pixels, uint32_t width,
                     uint32_t height) {
  const bool packed = t->format == kFormatR5G6B5;
  glBindTexture(GL_TEXTURE_2D, t->name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, packed ? 2 : 4);
  glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), packed ? GL_RGB : GL_BGR,
                  packed ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  t->context->stateDirty = true;
  return glGetError() == GL_NO_ERROR ? kOk : kFail;
}

HRESULT LoadLevel(Texture* t, uint32_t level, const uint8_t* pixels, uint32_t srcWidth,
                  uint32_t srcHeight) {
  const uint32_t width = LevelEdge(t->width, level), height = LevelEdge(t->height, level);
  const bool sameSize = srcWidth == width && srcHeight == height;
  if (!t->keyed && t->format == kFormatR8G8B8 && sameSize)
    return UploadAsItIs(t, level, pixels, width, height);
  std::unique_ptr<uint32_t[]> columns(new (std::nothrow) uint32_t[width]);
  std::unique_ptr<uint32_t[]> rows(new (std::nothrow) uint32_t[height]);
  const uint64_t rowBytes = uint64_t{width} * StoredBytesPerTexel(*t);
  const uint32_t stripRows =
      static_cast<uint32_t>(std::clamp<uint64_t>(kStripBytes / rowBytes, 1, height));
  uint8_t* converted = ConversionBuffer(t->context, rowBytes * stripRows);
  if (!columns || !rows || !converted) return kOutOfMemory;
  PointSamples(srcWidth, width, columns.get());
  PointSamples(srcHeight, height, rows.get());

  GLenum format = GL_BGR, type = GL_UNSIGNED_BYTE;
  if (t->keyed) {
    format = GL_RGBA;
  } else if (t->format == kFormatR5G6B5) {
    // Converting here is several times faster than the driver's conversion.
    format = GL_RGB, type = GL_UNSIGNED_SHORT_5_6_5;
  }
  glBindTexture(GL_TEXTURE_2D, t->name);
  for (uint32_t top = 0; top < height; top += stripRows) {
    const uint32_t count = std::min(stripRows, height - top);
    const LevelSource source{pixels, (srcWidth * 3 + 3) & ~3u, columns.get(), rows.get() + top};
    if (t->keyed)
      ConvertKeyed(*t, source, width, count, converted);
    else if (t->format == kFormatR5G6B5)
      Convert565(source, width, count, sameSize, reinterpret_cast<uint16_t*>(converted));
    else
      ConvertBgr(source, width, count, converted);
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, static_cast<GLint>(top),
                    static_cast<GLsizei>(width), static_cast<GLsizei>(count), format, type,
                    converted);
  }
  t->context->stateDirty = true;
  return glGetError() == GL_NO_ERROR ? kOk : kFail;
}

// Surface formats by their masks: 16-bit 5-6-5 or 24-/32-bit 8-8-8.
bool SurfaceFormat(const PixelFormat& pf, uint32_t* format) {
  if (pf.rgbBitCount == 16 && pf.redMask == 0xF800 && pf.greenMask == 0x07E0 &&
      pf.blueMask == 0x001F) {
    *format = kFormatR5G6B5;
    return true;
  }
  if ((pf.rgbBitCount == 24 || pf.rgbBitCount == 32) && pf.redMask == 0xFF0000 &&
      pf.greenMask == 0x00FF00 && pf.blueMask == 0x0000FF) {
    *format = kFormatR8G8B8;
    return true;
  }
  return false;
}

// --- Debug text --------------------------------------------------------------------

GLuint FontTexture(Context* c, const FontFace& face) {
  const int slot = DebugFontIndex(face);
  if (c->fontTextures[slot]) return c->fontTextures[slot];
  glGenTextures(1, &c->fontTextures[slot]);
  glBindTexture(GL_TEXTURE_2D, c->fontTextures[slot]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, face.atlasWidth, face.atlasHeight, 0, GL_ALPHA,
               GL_UNSIGNED_BYTE, face.atlas);
  return c->fontTextures[slot];
}

void PrepareTextState(Context* c, const FontFace& face) {
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, FontTexture(c, face));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  LoadPixelTransforms(c);
  c->stateDirty = true;  // the device's recorded state goes back before the next draw
}

void EmitGlyph(const FontFace& face, const FontGlyph& g, int x, int y, void*) {
  const float u0 = static_cast<float>(g.x) / face.atlasWidth;
  const float v0 = static_cast<float>(g.y) / face.atlasHeight;
  const float u1 = static_cast<float>(g.x + g.width) / face.atlasWidth;
  const float v1 = static_cast<float>(g.y + g.height) / face.atlasHeight;
  const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  const float x1 = x0 + g.width, y1 = y0 + g.height;
  glTexCoord2f(u0, v0), glVertex2f(x0, y0);
  glTexCoord2f(u0, v1), glVertex2f(x0, y1);
  glTexCoord2f(u1, v1), glVertex2f(x1, y1);
  glTexCoord2f(u1, v0), glVertex2f(x1, y0);
}

}  // namespace

// --- Library ---------------------------------------------------------------------

HRESULT D3DXInitialize() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return kNoDirect3DDevice;
  ++g_initializeCount;
  return kOk;
}

HRESULT D3DXUninitialize() {
  if (g_initializeCount == 0) return kFail;
  --g_initializeCount;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return kOk;
}

uint32_t D3DXGetDeviceCount() { return 1; }

HRESULT D3DXGetDeviceDescription(uint32_t index, DeviceDesc* desc) {
  if (!desc || (index != kDefault && index >= D3DXGetDeviceCount())) return kInvalidArg;
  std::memset(desc, 0, sizeof *desc);
  desc->deviceIndex = 0;
  desc->hwLevel = 1;
  desc->onPrimary = 1;
  std::snprintf(desc->driverDesc, sizeof desc->driverDesc, "%s", TheDevice().name);
  return kOk;
}

HRESULT D3DXGetDeviceCaps(uint32_t index, DeviceCaps* caps) {
  if (!caps || (index != kDefault && index >= D3DXGetDeviceCount())) return kInvalidArg;
  uint32_t size = TheDevice().maxTextureSize;
  if (SDL_GL_GetCurrentContext()) {
    GLint current = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &current);
    if (current > 0) size = static_cast<uint32_t>(current);
  }
  caps->maxTextureWidth = caps->maxTextureHeight = size;
  return kOk;
}

HRESULT D3DXCreateContextEx(uint32_t deviceIndex, uint32_t flags, plat::Window window,
                            uint32_t colorBits, uint32_t /*backBuffers*/, uint32_t width,
                            uint32_t height, Context** context) {
  if (!context) return kInvalidArg;
  *context = nullptr;
  if (deviceIndex != kDefault && deviceIndex >= D3DXGetDeviceCount()) return kInvalidArg;
  if (colorBits != kDefault && colorBits != 16 && colorBits != 24 && colorBits != 32)
    return kUnsupported;
  SDL_Window* sdlWindow = window ? plat::SdlWindowOf(window) : nullptr;
  if (!sdlWindow) return kInvalidArg;
  std::unique_ptr<Context> c(new (std::nothrow) Context);
  if (!c) return kOutOfMemory;
  c->window = sdlWindow;
  c->width = width;
  c->height = height;
  const HRESULT prepared = PrepareWindow(c.get(), (flags & kContextFullScreen) != 0);
  if (prepared < 0) return prepared;
  RequestCompatibilityContext();
  // A window of another program (xscreensaver's, a settings pane) keeps the
  // visual it was made with, often 32 bits with alpha. Asked for no profile,
  // SDL makes the context for that very visual instead of choosing one by
  // our attributes, which the window would not match.
  if (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FOREIGN)
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
  c->gl = SDL_GL_CreateContext(sdlWindow);
  if (!c->gl) {
    if (c->setDisplayMode) SDL_SetWindowFullscreen(sdlWindow, 0);
    return kNoDirect3DDevice;
  }
  SDL_GL_MakeCurrent(sdlWindow, c->gl);
  c->anisotropic = HasExtension("GL_EXT_texture_filter_anisotropic");
  c->memoryQuery = HasExtension("GL_NVX_gpu_memory_info") ? MemoryQuery::kNvx
                   : HasExtension("GL_ATI_meminfo")       ? MemoryQuery::kAti
                                                          : MemoryQuery::kNone;
  ChooseRenderTarget(c.get());
  InitialiseTarget(c.get());
  *context = c.release();
  return kOk;
}

// --- Context ---------------------------------------------------------------------

Device* GetD3DDevice(Context* context) { return context ? &context->device : nullptr; }
Direct3D* GetD3D(Context* context) { return context ? &context->direct3D : nullptr; }
DirectDraw* GetDD(Context* context) { return context ? &context->directDraw : nullptr; }

HRESULT SetClearColor(Context* context, uint32_t argb) {
  if (!context) return kInvalidArg;
  context->clearColor = argb;
  return kOk;
}

HRESULT Clear(Context* context, uint32_t flags) {
  if (!context) return kInvalidArg;
  if (!(flags & kClearTarget)) return kOk;
  MakeCurrent(context);
  StartFrame(context);
  const uint32_t c = context->clearColor;
  glClearColor(static_cast<float>((c >> 16) & 0xFF) / 255.0f,
               static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
               1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  return kOk;
}

namespace {

double Seconds() {
  return static_cast<double>(SDL_GetPerformanceCounter()) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

// The offscreen picture to the window's back buffer. Timed apart from the
// drawing before it (which the copy would otherwise wait for) for the
// figures of vorit-bench.
void CopyToWindow(Context* context) {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(context->window, &width, &height);
  const GLint w = static_cast<GLint>(context->width), h = static_cast<GLint>(context->height);
  const FramebufferFunctions& f = context->fb;
  glFinish();
  const double start = Seconds();
  f.bindFramebuffer(GL_READ_FRAMEBUFFER, context->framebuffer);
  f.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  f.blitFramebuffer(0, 0, w, h, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                    width == w && height == h ? GL_NEAREST : GL_LINEAR);
  glFinish();
  context->figures.copySeconds += Seconds() - start;
  ++context->figures.copiedFrames;
}

}  // namespace

HRESULT UpdateFrame(Context* context, uint32_t flags) {
  if (!context) return kInvalidArg;
  MakeCurrent(context);
  const int interval = (flags & kUpdateNoVsync) ? 0 : 1;
  if (interval != context->swapInterval) {
    SDL_GL_SetSwapInterval(interval);  // refused where there is no vertical sync (Xvfb)
    context->swapInterval = interval;
  }
  StartFrame(context);  // a frame that drew nothing presents the last picture again
  if (context->drawingOffscreen) {
    CopyToWindow(context);
    SDL_GL_SwapWindow(context->window);
    context->fb.bindFramebuffer(GL_FRAMEBUFFER, context->framebuffer);
  } else {
    SDL_GL_SwapWindow(context->window);
  }
  ++context->figures.frames;
  context->frameStarted = false;
  return kOk;
}

HRESULT DrawDebugText(Context* context, float x, float y, uint32_t argb, const char* text) {
  if (!context || !text) return kInvalidArg;
  MakeCurrent(context);
  StartFrame(context);
  const FontFace& face = DebugFontFor(context->height);
  PrepareTextState(context, face);
  // The colour's alpha is not used: the text is always opaque.
  glColor4ub(static_cast<GLubyte>(argb >> 16), static_cast<GLubyte>(argb >> 8),
             static_cast<GLubyte>(argb), 255);
  const int left = static_cast<int>(x * static_cast<float>(context->width) + 0.5f);
  const int top = static_cast<int>(y * static_cast<float>(context->height) + 0.5f);
  glBegin(GL_QUADS);
  LayOutText(face, left, top, text, EmitGlyph, nullptr);
  glEnd();
  return kOk;
}

void Release(Context* context) {
  if (!context) return;
  DetachTextures(context);
  SDL_GL_MakeCurrent(context->window, nullptr);
  SDL_GL_DeleteContext(context->gl);  // with it every texture and buffer of the context
  if (context->setDisplayMode) SDL_SetWindowFullscreen(context->window, 0);
  delete context;
}

// --- Device ------------------------------------------------------------------------

HRESULT BeginScene(Device* device) { return device ? kOk : kInvalidArg; }
HRESULT EndScene(Device* device) { return device ? kOk : kInvalidArg; }

HRESULT SetTransform(Device* device, TransformType type, const float matrix[16]) {
  if (!device || !matrix) return kInvalidArg;
  DeviceState& s = device->context->state;
  float* target = type == kTransformWorld        ? s.world
                  : type == kTransformView       ? s.view
                  : type == kTransformProjection ? s.projection
                                                 : nullptr;
  if (!target) return kInvalidArg;
  std::memcpy(target, matrix, 16 * sizeof(float));
  return kOk;
}

HRESULT ResizeContext(Context* context, uint32_t width, uint32_t height) {
  if (!context || width == 0 || height == 0) return kInvalidArg;
  MakeCurrent(context);
  while (glGetError() != GL_NO_ERROR) {
  }
  context->width = width;
  context->height = height;
  if (context->framebuffer) {
    context->fb.bindRenderbuffer(GL_RENDERBUFFER, context->colourBuffer);
    context->fb.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(width),
                                    static_cast<GLsizei>(height));
  }
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  return glGetError() == GL_NO_ERROR ? kOk : kOutOfMemory;
}

HRESULT GetViewport(Device* device, Viewport* viewport) {
  if (!device || !viewport) return kInvalidArg;
  *viewport = {0, 0, device->context->width, device->context->height, 0.0f, 1.0f};
  return kOk;
}

// Depth (there is no depth buffer), perspective-correct texturing (GL always
// interpolates so), lighting and specular (vertices carry no normals) have
// nothing to change here.
HRESULT SetRenderState(Device* device, RenderState state, uint32_t value) {
  if (!device) return kInvalidArg;
  DeviceState& s = device->context->state;
  switch (state) {
    case kRsCullMode: s.cullMode = value; break;
    case kRsAlphaBlendEnable: s.blend = value != 0; break;
    case kRsSrcBlend: s.srcBlend = value; break;
    case kRsDestBlend: s.destBlend = value; break;
    case kRsAlphaTestEnable: s.alphaTest = value != 0; break;
    case kRsAlphaFunc: s.alphaFunc = value; break;
    case kRsAlphaRef: s.alphaRef = value; break;
    case kRsColorKeyEnable: s.colorKey = value != 0; break;
    case kRsDitherEnable: s.dither = value != 0; break;
    default: return kOk;
  }
  device->context->stateDirty = true;
  return kOk;
}

HRESULT SetTextureStageState(Device* device, uint32_t stage, TextureStageState state,
                             uint32_t value) {
  if (!device) return kInvalidArg;
  if (stage != 0) return kOk;
  DeviceState& s = device->context->state;
  switch (state) {
    case kTssColorOp: s.colorOp = value; break;
    case kTssColorArg1: s.colorArg1 = value; break;
    case kTssColorArg2: s.colorArg2 = value; break;
    case kTssAlphaOp: s.alphaOp = value; break;
    case kTssAlphaArg1: s.alphaArg1 = value; break;
    case kTssAlphaArg2: s.alphaArg2 = value; break;
    case kTssAddress: s.address = value; break;
    case kTssMagFilter: s.magFilter = value; break;
    case kTssMinFilter: s.minFilter = value; break;
    case kTssMipFilter: s.mipFilter = value; break;
    default: return kOk;
  }
  device->context->stateDirty = true;
  return kOk;
}

HRESULT SetTexture(Device* device, uint32_t stage, Texture* texture) {
  if (!device) return kInvalidArg;
  if (stage != 0) return kOk;  // one stage is all the viewer draws with
  if (texture && texture->context != device->context) return kInvalidArg;
  device->context->state.texture = texture;
  device->context->stateDirty = true;
  return kOk;
}

HRESULT DrawPrimitive(Device* device, PrimitiveType type, uint32_t fvf, const void* vertices,
                      uint32_t vertexCount) {
  if (!device || !vertices) return kInvalidArg;
  const GLenum mode = type == kTriangleList    ? GL_TRIANGLES
                      : type == kTriangleStrip ? GL_TRIANGLE_STRIP
                      : type == kTriangleFan   ? GL_TRIANGLE_FAN
                                               : 0;
  if (!mode) return kInvalidArg;
  if (fvf != kFvfTexturedVertex && fvf != kFvfScreenVertex && fvf != kFvfScreenTexVertex)
    return kInvalidArg;
  Context* context = device->context;
  MakeCurrent(context);
  StartFrame(context);
  if (context->stateDirty) ApplyState(context);
  ApplySampler(context);
  if (fvf == kFvfTexturedVertex) {
    LoadSceneTransforms(context);
  } else {
    LoadScreenTransforms(context);
  }
  glBegin(mode);
  EmitVertices(fvf, vertices, vertexCount);
  glEnd();
  return kOk;
}

void Release(Device*) {}
void Release(Direct3D*) {}

// --- DirectDraw --------------------------------------------------------------------

HRESULT CreateSurface(DirectDraw* directDraw, const SurfaceDesc& desc, Texture** texture) {
  if (!directDraw || !texture) return kInvalidArg;
  *texture = nullptr;
  const uint32_t needed = kSdCaps | kSdWidth | kSdHeight;
  if ((desc.flags & needed) != needed || !(desc.caps & kCapsTexture)) return kInvalidArg;
  Context* context = directDraw->context;
  const uint32_t maxSize = TheDevice().maxTextureSize;
  if (desc.width == 0 || desc.height == 0 || desc.width > maxSize || desc.height > maxSize)
    return kUnsupported;
  uint32_t format = kFormatR8G8B8;
  if ((desc.flags & kSdPixelFormat) && !SurfaceFormat(desc.pixelFormat, &format))
    return kUnsupported;
  uint32_t levels = 1;
  if ((desc.flags & kSdMipmapCount) && (desc.caps & kCapsMipmap)) {
    const uint32_t chain = FullChainLength(desc.width, desc.height);
    levels = desc.mipMapCount == 0 ? chain : std::min(desc.mipMapCount, chain);
  }
  const bool keyed = (desc.flags & kSdCkSrcBlt) != 0;
  return CreateTextureObject(context, desc.width, desc.height, levels, format, keyed,
                             desc.colorKeyLow, desc.colorKeyHigh, texture);
}

HRESULT TestCooperativeLevel(DirectDraw* directDraw) { return directDraw ? kOk : kInvalidArg; }

// Drivers that tell their memory do so through one of two vendor queries;
// elsewhere the figures come from a fixed budget less what our textures take.
HRESULT GetAvailableVidMem(DirectDraw* directDraw, uint32_t /*caps*/, uint32_t* total,
                           uint32_t* free) {
  if (!directDraw || !total || !free) return kInvalidArg;
  Context* context = directDraw->context;
  MakeCurrent(context);
  uint64_t totalBytes = 0, freeBytes = 0;
  if (context->memoryQuery == MemoryQuery::kNvx) {
    GLint kilobytes[2] = {0, 0};
    glGetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &kilobytes[0]);
    glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &kilobytes[1]);
    totalBytes = uint64_t(kilobytes[0]) << 10;
    freeBytes = uint64_t(kilobytes[1]) << 10;
  } else if (context->memoryQuery == MemoryQuery::kAti) {
    GLint kilobytes[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, kilobytes);
    freeBytes = uint64_t(kilobytes[0]) << 10;
    totalBytes = freeBytes + context->textureBytes;
  } else {
    totalBytes = std::max(kTextureMemoryBudget, context->textureBytes);
    freeBytes = totalBytes - context->textureBytes;
  }
  constexpr uint64_t kMax = 0xFFFFFFFFu;
  *total = static_cast<uint32_t>(std::min(totalBytes, kMax));
  *free = static_cast<uint32_t>(std::min(freeBytes, kMax));
  return kOk;
}

void Release(DirectDraw*) {}

// --- Textures ----------------------------------------------------------------------

HRESULT D3DXCreateTexture(Device* device, uint32_t flags, uint32_t* width, uint32_t* height,
                          uint32_t* format, uint32_t* levels, Texture** texture) {
  if (!device || !width || !height || !format || !texture) return kInvalidArg;
  *texture = nullptr;
  const uint32_t maxSize = TheDevice().maxTextureSize;
  for (uint32_t* edge : {width, height}) {
    if (*edge == 0 || *edge == kDefault) *edge = 256;
    *edge = std::min(*edge, maxSize);
  }
  if (*format != kFormatR8G8B8) *format = kFormatR5G6B5;
  const uint32_t count = (flags & kTextureNoMipmap) ? 1 : FullChainLength(*width, *height);
  if (levels) *levels = count;
  return CreateTextureObject(device->context, *width, *height, count, *format, false, 0, 0,
                             texture);
}

HRESULT D3DXLoadTextureFromMemory(Device* device, Texture* texture, uint32_t level,
                                  const void* pixels, uint32_t srcFormat, uint32_t srcWidth,
                                  uint32_t srcHeight, uint32_t /*filter: always point*/) {
  if (!device || !texture || !pixels || texture->context != device->context) return kInvalidArg;
  if (srcWidth == 0 || srcHeight == 0 || level >= texture->levels) return kInvalidArg;
  const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
  if (srcFormat == kFormatR5G6B5) {
    if (texture->format != kFormatR5G6B5 || texture->keyed ||
        srcWidth != LevelEdge(texture->width, level) || srcHeight != LevelEdge(texture->height, level))
      return kInvalidArg;
    MakeCurrent(device->context);
    return UploadAsItIs(texture, level, bytes, srcWidth, srcHeight);
  }
  if (srcFormat != kFormatR8G8B8) return kInvalidArg;
  MakeCurrent(device->context);
  return LoadLevel(texture, level, bytes, srcWidth, srcHeight);
}

bool LoadsPacked565() { return true; }

HRESULT IsLost(Texture* texture) { return texture ? kOk : kInvalidArg; }

void Release(Texture* texture) {
  if (!texture) return;
  if (Context* context = texture->context) {
    MakeCurrent(context);
    glDeleteTextures(1, &texture->name);
    context->textureBytes -= texture->bytes;
    auto& list = context->textures;
    list.erase(std::remove(list.begin(), list.end(), texture), list.end());
    if (context->state.texture == texture) {
      context->state.texture = nullptr;
      context->stateDirty = true;
    }
  }
  delete texture;
}

// --- Test support ------------------------------------------------------------------

bool ReadBackPixels(Context* context, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                    uint8_t* rgb) {
  if (!context || !rgb || x + width > context->width || y + height > context->height) return false;
  MakeCurrent(context);
  const GLint bottom = static_cast<GLint>(context->height - y - height);
  std::vector<uint8_t> rows(size_t{width} * height * 3);
  glReadPixels(static_cast<GLint>(x), bottom, static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(rgb + size_t{row} * width * 3, rows.data() + size_t{height - 1 - row} * width * 3,
                size_t{width} * 3);
  }
  return glGetError() == GL_NO_ERROR;
}

PresentFigures ReadPresentFigures(Context* context) {
  return context ? context->figures : PresentFigures{};
}

}  // namespace rnd
