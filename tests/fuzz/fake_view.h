// A viewer on the recording rendering backend, made once per fuzzing
// process: the readers run against it as they do in the viewer.
#pragma once

#include "app/view360.h"
#include "unit/render_fake.h"

namespace fuzz {

inline View360& FakeView() {
  static View360* view = [] {
    fake::Reset();
    auto* v = new View360;
    v->windowRect = {0, 0, 800, 600};
    app = v;
    v->InitD3DX();
    if (!v->d3dXReady) std::abort();
    return v;
  }();
  return *view;
}

// Forgets the calls and the released textures the backend recorded after
// the viewer's own start-up, which would otherwise pile up over millions
// of runs.
inline void ForgetCalls() {
  static const size_t startTextures = fake::Get().textures.size();
  fake::State& state = fake::Get();
  state.calls.clear();
  bool allReleased = true;
  for (size_t i = startTextures; i < state.textures.size(); ++i)
    allReleased = allReleased && state.textures[i].released;
  if (allReleased && state.textures.size() > startTextures) state.textures.resize(startTextures);
  fake::TakeMessages();
}

}  // namespace fuzz
