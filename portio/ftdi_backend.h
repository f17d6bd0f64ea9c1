#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parport/parport.h"
#include "portio/pin_map.h"
#include "portio/port_section.h"
#include "portio/port_setting.h"
#include "portio/real_port_backend.h"

namespace portio {

// One FTDI chip on the USB bus.
struct FtdiDevice {
  int bus = 0;
  int device = 0;
  std::uint16_t product = 0;  // 0x6001, 0x6010, 0x6011, 0x6014 or 0x6015
  std::string serial;         // empty when it has none or may not be read
  std::uint16_t release = 0;  // bcdDevice: 0x0700 and up for an FT2232H, below for an FT2232C/D
};

// The libftdi calls of the ftdi back end, one narrow seam so that tests can
// stand in for the library and the adapter. Calls that fail return libftdi's
// negative code; Error() then says why in its words.
class FtdiCalls {
 public:
  FtdiCalls() = default;
  FtdiCalls(const FtdiCalls&) = delete;
  FtdiCalls& operator=(const FtdiCalls&) = delete;
  virtual ~FtdiCalls() = default;

  // ftdi_usb_find_all for FTDI's own product IDs: the chips on the bus. A
  // failure to look is a negative code in *result.
  virtual std::vector<FtdiDevice> Find(int* result) = 0;
  // Whether this user may open the device's USB node (/dev/bus/usb/BBB/DDD).
  virtual bool MayOpen(const FtdiDevice& device) = 0;
  // ftdi_set_interface (1 = A, 2 = B, …) then ftdi_usb_open_bus_addr. Also
  // after Close, to open the same or another device.
  virtual int Open(const FtdiDevice& device, int interface) = 0;
  virtual int Reset() = 0;                      // ftdi_usb_reset
  virtual int SetChunkSize(unsigned size) = 0;  // ftdi_write_data_set_chunksize
  virtual int SetBitmode(std::uint8_t mask, std::uint8_t mode) = 0;  // ftdi_set_bitmode
  virtual int SetBaudrate(int baudrate) = 0;                         // ftdi_set_baudrate
  // ftdi_write_data: size bytes in USB transfers of at most the chunk size,
  // each waiting for its completion. Returns the bytes written.
  virtual int Write(const std::uint8_t* data, int size) = 0;
  virtual std::string Error() = 0;  // ftdi_get_error_string
  virtual void Close() = 0;         // ftdi_usb_close
};

// libftdi's codes from ftdi_usb_open_bus_addr that the back end tells apart:
// another program or driver has claimed the interface; the context could not
// be made (no memory).
inline constexpr int kFtdiUnableToClaim = -5;
inline constexpr int kFtdiContextInvalid = -11;

// libftdi itself, one context for each call.
std::unique_ptr<FtdiCalls> SystemFtdiCalls();

// libftdi's mode byte for asynchronous bit-bang (BITMODE_BITBANG).
inline constexpr std::uint8_t kAsyncBitbang = 0x01;

// Connector pins wired to adapter lines when the setting names none: the
// display's serial data, clock, selection and reset lines on ADBUS0..5 (D0..D5
// of an FT232R).
inline constexpr std::array<PinLine, 6> kFtdiDefaultPins{
    {{1, 0}, {14, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}};

// The default pace: one write per microsecond, as a legacy port makes them.
inline constexpr std::chrono::nanoseconds kFtdiDefaultPace = std::chrono::microseconds(1);

// The most bytes one ftdi_write_data call sends in one USB transfer: more
// than any operation makes (a clearing of the display is about 16,000), so that
// each goes out in one. A transfer larger than the chip's buffer is ordinary
// USB: the chip holds the host off until it has room, and the pace comes
// from the bit-bang rate, not from the transfers.
inline constexpr unsigned kFtdiTransferBytes = 64U * 1024U;

// The slowest bit-bang rate libftdi sets on every chip here: the 3 MHz
// clock's largest divisor gives 183 baud, which libftdi, multiplying a
// bit-bang rate by 4, takes for requests down to 44 within its 5 % tolerance.
inline constexpr int kFtdiMinBaudrate = 44;

// Bytes a full-speed chip (FT232R, FT2232, FT-X) clocks out per unit of
// libftdi's bit-bang rate; the high-speed ones clock out fewer.
inline constexpr int kFtdiFullSpeedBytesPerBaud = 64;

// The longest pace= an ftdi entry takes, one limit for every adapter: the
// full-speed chips' slowest rate, in whole microseconds (355 us). The
// high-speed chips could go slower, but a setting that works on one
// adapter works on any.
inline constexpr std::chrono::nanoseconds kFtdiLongestPace =
    std::chrono::floor<std::chrono::microseconds>(std::chrono::nanoseconds(
        1'000'000'000 / (std::int64_t{kFtdiMinBaudrate} * kFtdiFullSpeedBytesPerBaud)));

// What a chip can do in asynchronous bit-bang mode.
struct FtdiChip {
  std::string_view name;
  int interfaces;    // A, B, … : each has 8 bit-bang lines
  int bytesPerBaud;  // bytes clocked out per unit of libftdi's bit-bang baud rate
  int maxBaudrate;   // the highest rate libftdi sets
};
const FtdiChip* FindFtdiChip(std::uint16_t product);

// The rate given to ftdi_set_baudrate for pace on chip: the fastest rate whose
// writes are no closer together than pace; the chip's highest when pace is 0.
int FtdiBaudrateFor(const FtdiChip& chip, std::chrono::nanoseconds pace);

// The USB bit-bang adapters libftdi finds, with whether this user may open
// each.
PortSection ListFtdiAdapters(FtdiCalls& calls);

// What the back ends on FTDI chips (ftdi, mpsse) share in finding and opening
// their adapter.

// "FT232R usb=1:7 serial=A1B2": an adapter as messages and lists name it.
std::string DescribeFtdiDevice(const FtdiDevice& device);

// Why this user may not open device, and the fix.
std::string FtdiPermissionProblem(const FtdiDevice& device);

// The adapter that wanted names among those on the bus, by serial number or
// USB address; where it names none, the first that preferred takes (any, when
// preferred is null), else the first. Throws PortError when there is none.
FtdiDevice FindFtdiAdapter(FtdiCalls& calls, const BackendSpec& wanted,
                           bool (*preferred)(const FtdiDevice&) = nullptr);

// Opens the interface (1 for A) of device; throws PortError with the cause and
// the fix when it cannot.
void OpenFtdiAdapter(FtdiCalls& calls, const FtdiDevice& device, int interface);

// A set-up step that failed at start, step naming it: lets the adapter go and
// refuses the start.
[[noreturn]] void RefuseFtdiSetUp(FtdiCalls& calls, const FtdiDevice& device, const char* step);

// Looks for the lost adapter again after a replug, which gives it a new
// address: by serial number where it has one, else only where it is the one
// chip of its kind. Reopens the interface of what it finds into *device and
// sets it up with setUp (0, or libftdi's negative code), then reports, naming
// who, that it is back. Whether it is, with none open where it is not.
bool ReopenFtdiAdapter(FtdiCalls& calls, FtdiDevice* device, int interface,
                       const std::function<int()>& setUp, const std::string& who);

// The report, naming who, of a transfer that the adapter did not take whole:
// written (or libftdi's negative code) of size bytes.
std::string FtdiSendFailure(const std::string& who, FtdiCalls& calls, int written, int size);

// Drives the connector's pins from the lines of an FTDI chip in asynchronous
// bit-bang mode: each port write becomes one byte of line levels, the levels
// the connector would show after it; the bytes of one operation go out
// together at its end, in one USB transfer.
//
// An adapter that stops taking bytes (unplugged) is reported once; each later
// operation first looks for it again, by its serial number, or where it has
// none as the only adapter of its chip, reopens it as it was set up and sends;
// its return is reported once too. A replugged adapter has a new USB address.
class FtdiBackend final : public RealPortBackend {
 public:
  // Finds and opens the adapter that wanted names and sets it up. Throws PortError
  // naming the value, the cause and the fix when it cannot; nothing has been
  // written to the lines then.
  explicit FtdiBackend(const BackendSpec& wanted,
                       std::unique_ptr<FtdiCalls> calls = SystemFtdiCalls());
  ~FtdiBackend() override;

 private:
  void Send(std::uint16_t port, std::uint8_t value) override;
  // Sends the bytes held since the last end of an operation.
  void SendHeld() override;
  // Sends what is held and lets the adapter go; the lines keep their levels.
  void Release() override;
  // Sets the opened adapter up for bit-bang: 0, or the failed step's code
  // with *step, where given, naming the step.
  int SetUp(const char** step = nullptr);
  // SetUp at start: refuses, with the adapter closed again, when a step fails.
  void SetUpOrRefuse(const FtdiDevice& device);
  // Finds the adapter again after it failed and reopens it; whether it did.
  bool Reconnect();

  std::unique_ptr<FtdiCalls> calls_;
  const FtdiChip* chip_ = nullptr;
  PinMap map_;
  FtdiDevice device_;
  int interface_ = 1;
  std::uint8_t outputs_ = 0;
  int baudrate_ = 0;
  parport::ConnectorLevels levels_;
  std::vector<std::uint8_t> pending_;
};

}  // namespace portio
