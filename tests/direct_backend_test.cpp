#include "portio/direct_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "link/link.h"
#include "portio/dlportio.h"
#include "portio/port_error.h"
#include "tests/support/fake_port_io.h"
#include "tests/support/refusal.h"
#include "tests/support/write_faults.h"

namespace {

using test_support::FakePortIo;
using test_support::RefusalOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(DirectBackendTest, OpensTheThreeRegistersWritesThemAndClosesThem) {
  FakePortIo cpu;
  {
    portio::DirectBackend backend(cpu);
    portio::ScopedPortBackend installed(backend);
    PulseReset();
    SendDataByte(0x80);
    LinesOff();
    EXPECT_TRUE(backend.Close().empty());
    // Without the access, an outb would crash the program.
    SendDataByte(0x80);
  }
  EXPECT_THAT(cpu.calls,
              ElementsAre("ioperm 0x378 3 on",                   //
                          "outb 0x378 0xfc", "outb 0x378 0xfe",  // reset pulse
                          "outb 0x378 0xfb",                     // data 0x80
                          "outb 0x37a 0x02", "outb 0x37a 0x00",  // 1
                          "outb 0x37a 0x03", "outb 0x37a 0x01",  // 0
                          "outb 0x37a 0x03", "outb 0x37a 0x01",  // 0
                          "outb 0x37a 0x03", "outb 0x37a 0x01",  // 0
                          "outb 0x37a 0x03", "outb 0x37a 0x01",  // 0
                          "outb 0x37a 0x03", "outb 0x37a 0x01",  // 0
                          "outb 0x37a 0x03", "outb 0x37a 0x01",  // 0
                          "outb 0x37a 0x03", "outb 0x37a 0x01",  // 0
                          "outb 0x378 0x00",                     // lines off
                          "ioperm 0x378 3 off"));
}

TEST(DirectBackendTest, RefusesWhenPortIoCannotBeHad) {
  const struct {
    bool available;
    int iopermResult;
    std::vector<const char*> parts;
  } cases[] = {
      {false, 0, {"only on x86 PCs", "LCDPANEL_PORT=ppdev:/dev/parport0"}},
      {true,
       -EPERM,
       {"direct port I/O was refused", "CAP_SYS_RAWIO", "LCDPANEL_PORT=ppdev:/dev/parport0",
        "needs no root"}},
      {true, -ENOSYS, {"this kernel offers no port I/O", "ppdev:/dev/parport0"}},
      {true, -EINVAL, {"0x378-0x37a was refused: Invalid argument", "ppdev:/dev/parport0"}},
  };
  for (const auto& c : cases) {
    FakePortIo cpu;
    cpu.available = c.available;
    cpu.iopermResult = c.iopermResult;
    const std::string message =
        RefusalOf<portio::PortError>([&] { const portio::DirectBackend backend(cpu); });
    for (const char* part : c.parts) EXPECT_THAT(message, HasSubstr(part));
    for (const std::string& call : cpu.calls) EXPECT_THAT(call, ::testing::StartsWith("ioperm"));
  }
  // The fix is given the way the user gave the setting.
  FakePortIo cpu;
  cpu.iopermResult = -EPERM;
  const std::string message =
      RefusalOf<portio::PortError>([&] { const portio::DirectBackend backend(cpu, {}, "--port"); });
  EXPECT_THAT(message, HasSubstr("Use --port ppdev:/dev/parport0 instead"));
  EXPECT_THAT(message, Not(HasSubstr("LCDPANEL_PORT")));
}

TEST(DirectBackendTest, DropsWritesOutsideItsAccessWithOneReport) {
  FakePortIo cpu;
  test_support::WriteFaults failures;
  portio::DirectBackend backend(cpu);
  backend.Write(0x80, 0x01);
  backend.Write(0x379, 0x02);
  backend.Write(0x37A, 0x03);
  EXPECT_THAT(cpu.calls, ElementsAre("ioperm 0x378 3 on", "outb 0x37a 0x03"));
  ASSERT_EQ(failures.messages.size(), 1U);
  EXPECT_THAT(failures.messages[0], HasSubstr("direct: a write to port 0x80 was dropped"));
}

}  // namespace
