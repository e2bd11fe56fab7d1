// A recording rendering backend for unit tests: every call is logged, and
// context creation can be told which modes to refuse.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/render.h"

namespace fake {

struct ContextRequest {
  uint32_t deviceIndex, flags, colorBits, width, height;
};

struct TextureRecord {
  uint32_t width, height, format, levels;
  bool colorKey;
  int loads;          // D3DXLoadTextureFromMemory calls
  bool released;
};

struct State {
  std::vector<std::string> calls;             // one line per call, e.g. "Clear 1"
  std::vector<ContextRequest> contextRequests;
  // Decides each context creation; the default accepts everything.
  std::function<rnd::HRESULT(const ContextRequest&)> createContext;
  uint32_t deviceCount = 1;
  uint32_t maxTextureSize = 4096;
  std::vector<std::string> deviceNames = {"Fake device"};
  uint32_t viewportWidth = 800, viewportHeight = 600;
  rnd::HRESULT updateFrameResult = 0;
  rnd::HRESULT cooperativeLevel = 0;
  rnd::HRESULT createTextureResult = 0;
  std::vector<TextureRecord> textures;        // by creation order
  uint32_t clearColor = 0;
  // The vertices of every textured quad drawn (four per strip of four).
  std::vector<rnd::TexturedVertex> texturedQuads;
  int liveContexts = 0;
};

State& Get();
void Reset();
// Takes every waiting message off the thread's queue, so that one test's
// quit message does not reach the next.
std::vector<plat::Message> TakeMessages();
// The number of logged calls that begin with prefix.
int Count(const std::string& prefix);
// The index of a texture handle in textures, or -1.
int TextureIndex(const rnd::Texture* texture);

}  // namespace fake
