// The interface's own bodies, seen by a render context that supplies only
// the operations the interface leaves open.
#include <gtest/gtest.h>

#include <string>

#include "kwCore.h"  // every engine header compiles on its own terms
#include "kwNullRenderContext.h"

namespace {

// The bodies that do nothing take any argument, null pointers and extreme
// values included, and leave what the bodies with answers give unchanged.
TEST(RenderContextDefaults, EmptyBodiesAcceptAnyArgumentsAndTheAnswersStayFixed) {
  kwCoreTesting::NullRenderContext concrete;
  kwCRenderContext& context = concrete;
  context.beginTriangles();
  context.endTriangles();
  context.flushFonts();
  context.setLineMode(-1);
  context.playVideo(nullptr, 1.0f);
  context.closeVideo();
  context.setCursorColour(kwCColour(1, 2, 3, 4));
  context.reservedH(0xFFFFFFFFu);
  context.flushQueuedMeshes(0);
  context.addMaskedFan(3, nullptr, 0);
  context.renderMaskedFans(nullptr, true, 0);
  context.resetMaskedFans();

  EXPECT_EQ(context.getAdapterCount(), 2);
  EXPECT_EQ(std::string(context.getAdapterName(0)), "voodoo");
  EXPECT_EQ(std::string(context.getAdapterName(1)), "dx7");
  EXPECT_EQ(std::string(context.getAdapterName(-3)), "dx7");
  EXPECT_EQ(std::string(context.getDescription(0)), "some wanky thing\nthat cannot render correct\n\n");
  EXPECT_FALSE(context.isAdapterFlagA(0));
  EXPECT_TRUE(context.isAdapterFlagB(0));
  EXPECT_FALSE(context.isAdapterFlagC(0));
  EXPECT_FALSE(context.updateVideo());
}

}  // namespace
