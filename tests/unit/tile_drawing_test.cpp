// Tile drawing against the recording backend: which tiles are drawn, with
// which texture, and the veil's blending states.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/view360.h"
#include "render_fake.h"

namespace {

class TileDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    view = std::make_unique<View360>();
  }
  void TearDown() override {
    for (rnd::Texture*& t : view->tileTextures) t = nullptr;  // borrowed, never owned here
  }

  // A tile whose four corners have the given z values, with a texture of its own.
  void AddTile(float z0, float z1, float z2, float z3, bool textured = true) {
    const int i = view->tileCount++;
    const float zs[4] = {z0, z1, z2, z3};
    for (int k = 0; k < 4; ++k) view->tileCorners[i][k] = {k < 2 ? -1.0f : 1.0f, 0, zs[k], 0, 0};
    rnd::Texture* texture = nullptr;
    if (textured) {
      uint32_t w = 4, h = 4, format = 4, levels = 1;
      rnd::D3DXCreateTexture(nullptr, 0, &w, &h, &format, &levels, &texture);
    }
    view->tileTextures[i] = texture;
  }

  // The textures bound to stage 0, in order.
  std::vector<std::string> Bound() const {
    std::vector<std::string> bound;
    for (const std::string& c : fake::Get().calls)
      if (c.rfind("SetTexture 0 ", 0) == 0) bound.push_back(c.substr(13));
    return bound;
  }

  std::unique_ptr<View360> view;
};

TEST_F(TileDrawing, TilesBehindTheViewerAndUnloadedTilesAreSkipped) {
  AddTile(-1, -1, -1, -1);           // 0: in front
  AddTile(1, 1, 1, 1);               // 1: behind
  AddTile(1, 1, -0.001f, 1);         // 2: one corner in front is enough
  AddTile(0, 0, 0, 0);               // 3: exactly at z 0 is not in front
  AddTile(-1, -1, -1, -1, false);    // 4: still loading
  fake::Get().calls.clear();
  view->DrawTiles();
  EXPECT_EQ(Bound(), (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(fake::Count("DrawPrimitive 5 102 4"), 2);
}

TEST_F(TileDrawing, YawTurnsTheTileSetAround) {
  AddTile(-1, -1, -1, -1);  // ahead at yaw 0
  AddTile(1, 1, 1, 1);      // behind at yaw 0
  view->yaw = 180;
  fake::Get().calls.clear();
  view->DrawTiles();
  EXPECT_EQ(Bound(), (std::vector<std::string>{"1"}));

  // Looking up, a ceiling tile just behind the vertical comes into view and
  // a floor tile stays out of it.
  AddTile(0.5f, 0.5f, 0.5f, 0.5f);
  for (Corner& c : view->tileCorners[2]) c.y = 1;
  for (Corner& c : view->tileCorners[1]) c.y = -0.5f;
  view->yaw = 0;
  view->pitch = 90;
  fake::Get().calls.clear();
  view->DrawTiles();
  EXPECT_EQ(Bound(), (std::vector<std::string>{"2"}));
}

TEST_F(TileDrawing, VeilBlendsAndRestoresTheStates) {
  struct Case { bool additive; int destBlend; };
  for (const Case c : {Case{true, rnd::kBlendInvSrcAlpha}, Case{false, rnd::kBlendInvSrcColor}}) {
    fake::Get().calls.clear();
    view->DrawVeil(0.5f, c.additive);
    const std::vector<std::string> expected = {
        "SetRenderState 27 1",
        "SetRenderState 20 " + std::to_string(c.destBlend),
        "SetTexture 0 -1",
        "DrawPrimitive 5 44 4",
        "SetRenderState 27 0",
        "SetRenderState 20 1",
    };
    EXPECT_EQ(fake::Get().calls, expected);
  }
}

TEST_F(TileDrawing, CameraSetsProjectionThenWorld) {
  view->aspect = 0.75;
  fake::Get().calls.clear();
  view->SetupCamera();
  EXPECT_EQ(fake::Get().calls, (std::vector<std::string>{"SetTransform 3", "SetTransform 1"}));
  float expected[16];
  View360::BuildProjection(view->fov, 0.75, expected);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view->projectionMatrix[i], expected[i]);
}

}  // namespace
