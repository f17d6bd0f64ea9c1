#include "display/display_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "portio/installed_backend.h"
#include "tests/support/recording_backend.h"
#include "tests/support/wire_decoder.h"

namespace {

using test_support::Command;
using test_support::Data;
using test_support::LinkEvent;
using test_support::Reset;

class DisplayOperationsTest : public ::testing::Test {
 protected:
  std::vector<LinkEvent> Run(const std::function<void()>& operation) {
    return test_support::Record(recorder, operation);
  }

  test_support::RecordingBackend recorder;
  portio::ScopedPortBackend installed{recorder};
};

// How many bytes of each kind an operation sends; how the link writes a byte
// is the link's own test.
struct Counts {
  const char* name;
  std::function<void()> operation;
  int commands, data;
};

TEST_F(DisplayOperationsTest, ByteCountsOfEveryOperation) {
  const Counts table[] = {
      {"SetHomeAddress", SetHomeAddress, 2, 0},
      {"InitDisplay", InitDisplay, 7, 0},
      {"ClearDisplay", ClearDisplay, 2, 918},
      {"FillDisplay", FillDisplay, 2, 918},
      {"FillRamp", FillRamp, 0, 102},
      {"SendParameters", [] { SendParameters(9, 200, 17, 5); }, 7, 0},
  };
  for (const Counts& c : table) {
    SCOPED_TRACE(c.name);
    const auto events = Run(c.operation);
    int commands = 0;
    int data = 0;
    for (const LinkEvent& e : events) {
      commands += e.kind == test_support::Kind::kCommand ? 1 : 0;
      data += e.kind == test_support::Kind::kData ? 1 : 0;
    }
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(data, c.data);
  }
}

TEST_F(DisplayOperationsTest, CommandSequences) {
  using ::testing::ElementsAre;
  EXPECT_THAT(Run(SetHomeAddress), ElementsAre(Command(0x40), Command(0x80)));
  EXPECT_THAT(Run(InitDisplay),
              ElementsAre(Reset(), Command(0x21), Command(0x08), Command(0xB3), Command(0x10),
                          Command(0x04), Command(0x20), Command(0x0C)));
  EXPECT_THAT(Run([] { SendParameters(8, 128, 16, 4); }),
              ElementsAre(Command(0x21), Command(0x08), Command(0x80), Command(0x10), Command(0x04),
                          Command(0x20), Command(0x0C)));
  EXPECT_THAT(Run([] { SendParameters(11, 255, 23, 7); }),
              ElementsAre(Command(0x21), Command(0x0B), Command(0xFF), Command(0x17), Command(0x07),
                          Command(0x20), Command(0x0C)));
}

TEST_F(DisplayOperationsTest, FillsWriteEveryPlaceOfMemoryFromHome) {
  using Fill = std::pair<void (*)(), std::uint8_t>;
  for (const auto& [fill, value] : {Fill{ClearDisplay, 0x00}, Fill{FillDisplay, 0xAA}}) {
    std::vector<LinkEvent> expected{Command(0x40), Command(0x80)};
    expected.insert(expected.end(), 918, Data(value));
    EXPECT_EQ(Run(fill), expected);
  }
}

TEST_F(DisplayOperationsTest, RampIsTheHundredAndTwoFallingValuesAndNothingElse) {
  std::vector<LinkEvent> ramp;
  ramp.reserve(102);
  for (int i = 0; i < 102; ++i) ramp.push_back(Data(static_cast<std::uint8_t>(0xFF - i)));
  EXPECT_EQ(ramp.back(), Data(0x9A));
  EXPECT_EQ(Run(FillRamp), ramp);
}

}  // namespace
