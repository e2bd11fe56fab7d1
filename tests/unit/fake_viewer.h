// Tests of a View360 that is the application object and has a context on
// the recording rendering backend.
#pragma once

#include <gtest/gtest.h>

#include "app/view360.h"
#include "unit/render_fake.h"

class FakeViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::TakeMessages();
    view.windowRect = {0, 0, 800, 600};
    app = &view;
    view.InitD3DX();
    ASSERT_TRUE(view.d3dXReady);
  }
  void TearDown() override {
    view.ReleaseD3DX();
    fake::TakeMessages();
    app = nullptr;
  }

  View360 view;
};
