// Loaded into a viewer by vorit-bench (LD_PRELOAD), so that a viewer of any
// build, today's or an older one, tells the benchmark what it presents:
// the frames it swaps, the clears it makes and, once asked, the fragments
// its frames shade. The figures go into a small shared file named by
// VORIT_BENCH_COUNTS, which the benchmark reads while the viewer runs.
//
// The swaps are caught at glXSwapBuffers, since SDL may be linked into the
// viewer (where no preloaded library can stand in for its functions): the
// benchmark names this library as SDL's OpenGL library too
// (SDL_OPENGL_LIBRARY, SDL_VIDEO_GL_DRIVER), so that SDL's own look-ups of GLX functions find
// the ones here first, and everything else in libGL behind it.
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/bench/preload/frame_counts.h"

namespace {

FrameCounts* Counts() {
  static FrameCounts* counts = [] {
    const char* path = std::getenv("VORIT_BENCH_COUNTS");
    const int fd = path ? open(path, O_RDWR) : -1;
    void* shared = fd >= 0 ? mmap(nullptr, sizeof(FrameCounts), PROT_READ | PROT_WRITE,
                                  MAP_SHARED, fd, 0)
                           : MAP_FAILED;
    if (fd >= 0) close(fd);
    return shared == MAP_FAILED ? nullptr : static_cast<FrameCounts*>(shared);
  }();
  return counts;
}

// Samples passed between two swaps: every fragment the frame's draws
// shaded (no depth or stencil test is used); clears are counted apart.
struct SampleQuery {
  PFNGLGENQUERIESPROC gen = nullptr;
  PFNGLBEGINQUERYPROC begin = nullptr;
  PFNGLENDQUERYPROC end = nullptr;
  PFNGLGETQUERYOBJECTUI64VPROC result = nullptr;
  GLuint name = 0;
  bool running = false;
};

using GetProcAddress = void (*(*)(const GLubyte*))();

GetProcAddress RealGetProcAddress() {
  static const GetProcAddress real =
      reinterpret_cast<GetProcAddress>(dlsym(RTLD_NEXT, "glXGetProcAddressARB"));
  return real;
}

template <typename F>
F Function(const char* name) {
  return RealGetProcAddress() ? reinterpret_cast<F>(RealGetProcAddress()(
                                    reinterpret_cast<const GLubyte*>(name)))
                              : nullptr;
}

SampleQuery& Query() {
  static SampleQuery q;
  if (!q.gen) {
    q.gen = Function<PFNGLGENQUERIESPROC>("glGenQueries");
    q.begin = Function<PFNGLBEGINQUERYPROC>("glBeginQuery");
    q.end = Function<PFNGLENDQUERYPROC>("glEndQuery");
    q.result = Function<PFNGLGETQUERYOBJECTUI64VPROC>("glGetQueryObjectui64v");
  }
  return q;
}

void EndSampling(FrameCounts* counts) {
  SampleQuery& q = Query();
  if (!q.running || !q.end || !q.result) return;
  q.end(GL_SAMPLES_PASSED);
  GLuint64 samples = 0;
  q.result(q.name, GL_QUERY_RESULT, &samples);
  q.running = false;
  counts->samples.fetch_add(samples);
  counts->sampledFrames.fetch_add(1);
}

void BeginSampling() {
  SampleQuery& q = Query();
  if (!q.gen || !q.begin || !glXGetCurrentContext()) return;
  if (!q.name) q.gen(1, &q.name);
  q.begin(GL_SAMPLES_PASSED, q.name);
  q.running = true;
}

}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  using Swap = void (*)(Display*, GLXDrawable);
  static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  FrameCounts* counts = Counts();
  const bool sampling = counts && counts->sampling.load();
  if (sampling) EndSampling(counts);
  real(display, drawable);
  if (counts) counts->frames.fetch_add(1);
  if (sampling) BeginSampling();
}

// SDL asks for glXSwapBuffers through glXGetProcAddress(ARB).
extern "C" void (*glXGetProcAddressARB(const GLubyte* name))() {
  if (std::strcmp(reinterpret_cast<const char*>(name), "glXSwapBuffers") == 0)
    return reinterpret_cast<void (*)()>(&glXSwapBuffers);
  return RealGetProcAddress() ? RealGetProcAddress()(name) : nullptr;
}

extern "C" void (*glXGetProcAddress(const GLubyte* name))() { return glXGetProcAddressARB(name); }

extern "C" void glClear(GLbitfield mask) {
  using ClearFunction = void (*)(GLbitfield);
  static const ClearFunction real = reinterpret_cast<ClearFunction>(dlsym(RTLD_NEXT, "glClear"));
  if (FrameCounts* counts = Counts(); counts && (mask & GL_COLOR_BUFFER_BIT))
    counts->clears.fetch_add(1);
  real(mask);
}
