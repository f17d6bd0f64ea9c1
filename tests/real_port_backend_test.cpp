// What every back end that reaches a real port does alike: the shared part of
// ppdev, direct, ftdi and gpio. Each back end's own test shows it on its calls.

#include "portio/real_port_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "parport/parport.h"
#include "tests/support/write_faults.h"

namespace {

using ::testing::ElementsAre;

// Logs what reaches it; while answers is false, writes are lost.
class LoggingPort final : public portio::RealPortBackend {
 public:
  explicit LoggingPort(std::chrono::nanoseconds pace = {}) : RealPortBackend("test:port", pace) {}
  ~LoggingPort() override { Close(); }
  std::vector<std::string> log;
  bool answers = true;

 private:
  void Send(std::uint16_t port, std::uint8_t value) override {
    if (!answers) {
      ReportLastingFault([&] { return Who() + ": lost " + std::to_string(value); });
      return;
    }
    WriteWentThrough();
    log.push_back(std::to_string(port) + "=" + std::to_string(value));
  }
  void SendHeld() override { log.emplace_back("end"); }
  void Release() override { log.emplace_back("release"); }
};

TEST(RealPortBackendTest, IgnoresWritesAfterCloseAndLetsThePortGoOnce) {
  LoggingPort port;
  port.Write(parport::kDataRegister, 0xFE);
  port.EndOfOperation();
  EXPECT_TRUE(port.Close().empty());
  port.Write(parport::kControlRegister, 0x02);
  port.EndOfOperation();
  port.Close();
  EXPECT_THAT(port.log, ElementsAre("888=254", "end", "release"));
}

TEST(RealPortBackendTest, DropsOtherPortsWithOneReport) {
  test_support::WriteFaults failures;
  LoggingPort port;
  port.Write(0x379, 0x01);
  port.Write(0x3BC, 0x01);
  port.Write(parport::kControlRegister, 0x03);
  EXPECT_THAT(port.log, ElementsAre("890=3"));
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0], ::testing::HasSubstr("test:port: a write to port 0x379"));
}

TEST(RealPortBackendTest, ALastingFaultIsReportedOnceUntilAWriteGoesThroughAgain) {
  const test_support::WriteFaults faults;
  const std::size_t faultsBefore = portio::PortWriteFaultCount();
  LoggingPort port;
  port.answers = false;
  port.Write(parport::kDataRegister, 1);
  port.Write(parport::kControlRegister, 2);
  port.EndOfOperation();
  port.Write(parport::kDataRegister, 3);
  port.answers = true;
  port.Write(parport::kDataRegister, 4);
  port.answers = false;
  port.Write(parport::kDataRegister, 5);
  port.Write(parport::kDataRegister, 6);
  EXPECT_THAT(faults.messages, ElementsAre("test:port: lost 1", "test:port: lost 5"));
  EXPECT_EQ(portio::PortWriteFaultCount() - faultsBefore, 2U);
  EXPECT_THAT(port.log, ElementsAre("end", "888=4"));
}

TEST(RealPortBackendTest, AStopDropsTheRestOfTheOperationAndNothingElse) {
  LoggingPort port(std::chrono::nanoseconds(1));
  port.Write(parport::kDataRegister, 0xFE);
  portio::RequestStop();
  port.Write(parport::kControlRegister, 0x02);
  port.Write(parport::kControlRegister, 0x00);
  port.EndOfOperation();
  port.Write(parport::kDataRegister, 0x00);  // LinesOff, at the end of the run
  port.EndOfOperation();
  EXPECT_THAT(port.log, ElementsAre("888=254", "end", "888=0", "end"));
}

}  // namespace
