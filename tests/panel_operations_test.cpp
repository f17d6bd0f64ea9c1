// The words of an operations list.

#include "panel/panel_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using panel::PanelOperation;
using panel::ParseOperations;
using panel::PauseWords;
using Control = PanelOperation::Control;
using std::chrono::milliseconds;
using ::testing::HasSubstr;

PanelOperation Button(Control control) { return {control, 0, 0, {}}; }
PanelOperation Slider(int slider, int value) { return {Control::kSlider, slider, value, {}}; }
PanelOperation Pause(milliseconds duration) { return {Control::kPause, 0, 0, duration}; }

TEST(PanelOperationsTest, ReadsEveryWordInOrder) {
  const struct {
    const char* text;
    std::vector<PanelOperation> operations;
  } cases[] = {
      {"init,cls,fill,fill102,draw,reset,off,time",
       {Button(Control::kInit), Button(Control::kCls), Button(Control::kFill),
        Button(Control::kFill102), Button(Control::kDraw), Button(Control::kReset),
        Button(Control::kOff), Button(Control::kTime)}},
      {"hv-gen=8,vop=255,bias=16,temp=7",
       {Slider(0, 8), Slider(1, 255), Slider(2, 16), Slider(3, 7)}},
      {" Init , VOP=200 ,Draw", {Button(Control::kInit), Slider(1, 200), Button(Control::kDraw)}},
      {"pause=250ms,pause=2s,pause=1m,pause=0s",
       {Pause(milliseconds(250)), Pause(milliseconds(2000)), Pause(milliseconds(60000)),
        Pause(milliseconds(0))}},
  };
  for (const auto& c : cases) {
    const panel::ParsedOperations parsed = ParseOperations(c.text, PauseWords::kAllowed);
    EXPECT_EQ(parsed.error, "") << c.text;
    EXPECT_EQ(parsed.operations, c.operations) << c.text;
  }
}

TEST(PanelOperationsTest, RefusesABadWordNamingItAndWhatIsValid) {
  const struct {
    const char* text;
    PauseWords pause;
    const char* error;  // a part of the sentence
  } cases[] = {
      {"init,inti", PauseWords::kAllowed,
       "unknown operation 'inti': use init, cls, fill, fill102, draw, reset, off, time, "
       "hv-gen=N (8 to 11), vop=N (128 to 255), bias=N (16 to 23), temp=N (4 to 7), "
       "pause=DURATION (250ms, 2s, 1m)."},
      {"vop=300", PauseWords::kAllowed,
       "'vop=300' is out of range: the vop slider goes from 128 to 255."},
      {"hv-gen=7", PauseWords::kAllowed,
       "'hv-gen=7' is out of range: the hv-gen slider goes from 8 to 11."},
      {"temp=", PauseWords::kAllowed,
       "'temp=' is not an operation: temp=N takes a whole number from 4 to 7."},
      {"bias=0x10", PauseWords::kAllowed, "bias=N takes a whole number from 16 to 23"},
      {"vop", PauseWords::kAllowed, "vop=N takes a whole number"},
      {"init=1", PauseWords::kAllowed, "'init=1' is not an operation: init takes no value."},
      {"pause=5", PauseWords::kAllowed, "pause=DURATION takes a whole number with ms, s or m"},
      {"pause=25h", PauseWords::kAllowed, "pause=DURATION takes"},
      {"pause=1441m", PauseWords::kAllowed, "up to a day"},
      {"pause=-1s", PauseWords::kAllowed, "pause=DURATION takes"},
      {"init,,cls", PauseWords::kAllowed, "hold an empty word"},
      {"init,", PauseWords::kAllowed, "hold an empty word"},
      {"init,pause=1s", PauseWords::kRefused, "'pause=1s' is not taken here"},
      {"nope", PauseWords::kRefused, "temp=N (4 to 7)."},
  };
  for (const auto& c : cases) {
    const panel::ParsedOperations parsed = ParseOperations(c.text, c.pause);
    EXPECT_THAT(parsed.error, HasSubstr(c.error)) << c.text;
    EXPECT_TRUE(parsed.operations.empty()) << c.text;
  }
}

}  // namespace
