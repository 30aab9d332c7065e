// The panel's event handlers against a host whose suites record what they were asked.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ae/suites.h"
#include "panel/MyUIImage.h"
#include "panel/PanelEvents.h"
#include "support/FakeHost.h"

namespace {

// Calls HandleEvent directly with a fake host that records drawn images, Info panel lines and the
// resources still held. The draw tests publish a tiny logo through the global logo_img, send a
// draw event and inspect the recorded image; after each of them TearDown checks that suites,
// handles and images were all given back, also when the draw failed. The Info panel tests need no
// logo and build their own host, so they check for held suites themselves.
class PanelDraw : public testing::Test {
 protected:
  void SetUp() override {
    logo_.width = 2;
    logo_.height = 1;
    // Two RGBA pixels. The second has a different value in each channel, so a misplaced byte
    // shows: 1, 2, 3, 4 must arrive as 3, 2, 1, 4.
    logo_.pixels = {255, 0, 0, 128, 1, 2, 3, 4};
    logo_img = &logo_;
  }
  void TearDown() override {
    // The global points into this fixture, so it is cleared before logo_ is destroyed.
    logo_img = nullptr;
    // Whatever happened, the draw gave back everything it took.
    EXPECT_EQ(host_.acquired, 0);
    EXPECT_EQ(host_.live_handles, 0);
    EXPECT_EQ(host_.live_images, 0);
  }

  PF_Err Draw(A_long left = 0, A_long top = 0) {
    PF_EventExtra event = host_.Event(PF_Event_DRAW, left, top);
    return HandleEvent(&host_.in_data, &host_.out_data, nullptr, nullptr, &event);
  }

  FakeHost host_;
  MyImage_png logo_;
};

TEST_F(PanelDraw, LogoReachesTheHostAsStraightBGRAAtTheControlsCorner) {
  ASSERT_EQ(Draw(10, 20), PF_Err_NONE);
  ASSERT_EQ(host_.drawn.size(), 1u);
  const FakeHost::DrawnImage& drawn = host_.drawn[0];
  EXPECT_EQ(drawn.bgra, (std::vector<uint8_t>{0, 0, 255, 128, 3, 2, 1, 4}));
  EXPECT_EQ(drawn.width, 2);
  EXPECT_EQ(drawn.height, 1);
  // Two pixels of four bytes each, with no padding.
  EXPECT_EQ(drawn.row_bytes, 8);
  EXPECT_EQ(drawn.layout, kDRAWBOT_PixelLayout_32BGRA_Straight);
  EXPECT_EQ(drawn.origin.x, 10.0f);
  EXPECT_EQ(drawn.origin.y, 20.0f);
  EXPECT_EQ(drawn.alpha, 1.0f);
  EXPECT_EQ(host_.handles_made, 1);
}

TEST_F(PanelDraw, EveryDrawConvertsAfresh) {
  ASSERT_EQ(Draw(), PF_Err_NONE);
  logo_.pixels[0] = 7;
  ASSERT_EQ(Draw(), PF_Err_NONE);
  ASSERT_EQ(host_.drawn.size(), 2u);
  // Index 2 is red in BGRA order; a buffer kept from the first draw would still hold 255 there.
  EXPECT_EQ(host_.drawn[1].bgra[2], 7);
}

TEST_F(PanelDraw, NothingIsDrawnBeforeTheLogoExists) {
  logo_img = nullptr;
  EXPECT_EQ(Draw(), PF_Err_NONE);
  EXPECT_TRUE(host_.drawn.empty());
}

TEST_F(PanelDraw, EmptyLogoAsksForNoBuffer) {
  // Unlike in the test before, logo_img still points to a logo here; it is the image itself that
  // is reset.
  logo_ = MyImage_png{};
  EXPECT_EQ(Draw(), PF_Err_NONE);
  EXPECT_TRUE(host_.drawn.empty());
  EXPECT_EQ(host_.handles_made, 0);
}

TEST_F(PanelDraw, FailingDrawIsTheResultAndEverythingIsReleased) {
  host_.draw_image_error = 7;
  // The host's error number comes back unchanged, and TearDown checks that nothing stayed held
  // because of it.
  EXPECT_EQ(Draw(), 7);
  EXPECT_TRUE(host_.drawn.empty());
}

TEST_F(PanelDraw, MissingSuiteIsTheResultAndWhatWasAcquiredIsReleased) {
  for (const char* suite : {kPFEffectCustomUISuite, kDRAWBOT_PathSuite, kPFHandleSuite}) {
    // Replaces the entry of the previous round, so each round withholds exactly one suite.
    host_.withheld = {suite};
    EXPECT_EQ(Draw(), PF_Err_BAD_CALLBACK_PARAM) << suite;
    // Checked in each round so that a leak is tied to the suite that was withheld; TearDown sees
    // only the final count.
    EXPECT_EQ(host_.acquired, 0) << suite;
  }
  EXPECT_TRUE(host_.drawn.empty());
}

struct InfoCase {
  const char* name;
  bool premiere;
  PF_EventType type;
  const char* first_line;  // null: the Info panel is left alone
};

class PanelInfo : public testing::TestWithParam<InfoCase> {};

// Writing nothing is not an error: the idle event and the Premiere Pro cases must return
// PF_Err_NONE as well.
TEST_P(PanelInfo, MouseEventsWriteTwoLinesOnlyInAfterEffects) {
  FakeHost host(GetParam().premiere);
  PF_EventExtra event = host.Event(GetParam().type);
  EXPECT_EQ(HandleEvent(&host.in_data, &host.out_data, nullptr, nullptr, &event), PF_Err_NONE);
  if (GetParam().first_line == nullptr) {
    EXPECT_TRUE(host.info_panel.empty());
  } else {
    ASSERT_EQ(host.info_panel.size(), 1u);
    EXPECT_EQ(host.info_panel[0], (std::array<std::string, 3>{GetParam().first_line, "Adobe Systems, Inc.", ""}));
  }
  EXPECT_EQ(host.acquired, 0);
  // No output flag is set, so the host is not told that the event was handled.
  EXPECT_EQ(event.evt_out_flags, 0);
}

INSTANTIATE_TEST_SUITE_P(Events, PanelInfo,
                         testing::Values(InfoCase{"AEClick", false, PF_Event_DO_CLICK, "ColorGrid - Do Click Event"},
                                         InfoCase{"AEDrag", false, PF_Event_DRAG, "ColorGrid - Drag Event"},
                                         InfoCase{"AECursor", false, PF_Event_ADJUST_CURSOR,
                                                  "ColorGrid - Change Cursor Event"},
                                         InfoCase{"AEIdle", false, PF_Event_IDLE, nullptr},
                                         InfoCase{"PrClick", true, PF_Event_DO_CLICK, nullptr},
                                         InfoCase{"PrDrag", true, PF_Event_DRAG, nullptr},
                                         InfoCase{"PrCursor", true, PF_Event_ADJUST_CURSOR, nullptr}),
                         [](const testing::TestParamInfo<InfoCase>& test) { return test.param.name; });

TEST(PanelInfoTest, MissingInfoPanelSuiteIsTheResult) {
  FakeHost host;
  host.withheld = {kPFAdvAppSuite};
  PF_EventExtra event = host.Event(PF_Event_DO_CLICK);
  EXPECT_EQ(HandleEvent(&host.in_data, &host.out_data, nullptr, nullptr, &event), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
