// The signal names a pin map gives for the lines of the connector, and what
// is wrong with a pin map that cannot be used.

#include "replay/signal_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "parport/parport.h"
#include "tests/support/refusal.h"

namespace {

using test_support::RefusalOf;
using ::testing::HasSubstr;

TEST(SignalNamesTest, NamesForLinesAndWhatIsWrongWithAMap) {
  const replay::SignalNames map =
      replay::ParsePinMap("SDA=pin1,CLK=Pin14,DC=d0,RES=PIN3,SEL=D2,X=pin17");
  EXPECT_EQ(map[replay::kSerialDataIndex], "SDA");
  EXPECT_EQ(map[replay::kClockIndex], "CLK");
  EXPECT_EQ(map[1], "DC");
  EXPECT_EQ(map[2], "RES");
  EXPECT_EQ(map[3], "SEL");
  EXPECT_EQ(map[parport::IndexOf(parport::kSelectInPin)], "X");
  EXPECT_EQ(std::count(map.begin(), map.end(), ""), 6);

  const struct {
    const char* text;
    const char* what;
  } wrong[] = {
      {"", "an empty entry"},
      {"SDA=pin1,,CLK=pin14", "an empty entry"},
      {"SDA,CLK=pin14", "'SDA' has no '='"},
      {"=pin1,CLK=pin14", "'=pin1' names no signal"},
      {"SDA=,CLK=pin14", "'' is not a line of the connector"},
      {"SDA=D,CLK=pin14", "'D' is not a line of the connector"},
      {"SDA=D-1,CLK=pin14", "'D-1' is not a line of the connector"},
      {"SDA=D8,CLK=pin14", "'D8' is not a line of the connector"},
      {"SDA=pin1,DATA=pin1", "pin 1 (the serial data) is given twice, to SDA and to DATA"},
      {"SDA=pin1,sda=pin14", "sda is given for two lines"},
  };
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.text);
    EXPECT_THAT(
        RefusalOf<replay::PinMapError>([&] { static_cast<void>(replay::ParsePinMap(w.text)); }),
        HasSubstr(std::string("pin map ") + w.text + ": " + w.what + ". Give it as "));
  }
  // A huge value is echoed shortened, as a port setting is.
  const std::string huge = "SDA=pin1,CLK=pin14,X=" + std::string(120'000, 'p');
  const std::string message =
      RefusalOf<replay::PinMapError>([&] { static_cast<void>(replay::ParsePinMap(huge)); });
  EXPECT_LT(message.size(), 600U);
  EXPECT_THAT(message, ::testing::AllOf(HasSubstr("pin map SDA=pin1,CLK=pin14,X=ppp"),
                                        HasSubstr("… (120021 bytes in all): 'ppp"),
                                        HasSubstr("… (120000 bytes in all)' is not a line")));
}

}  // namespace
