#include "portio/ftdi_backend.h"

#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "portio/dlportio.h"
#include "portio/port_error.h"

namespace portio {
namespace {

// Bytes per baud: FTDI's notes have
// asynchronous bit-bang clock a byte out 16 times per baud-rate period, and
// libftdi multiplies the rate it is given by 4 in bit-bang mode: 64 bytes per
// unit. The high-speed chips' other clock makes it 20, as users of libftdi
// have measured. Full-speed USB carries about 1 MB/s, so those chips write at
// most once a microsecond; the high-speed ones about 4 MB/s.
constexpr std::array<std::pair<std::uint16_t, FtdiChip>, 5> kChips{{
    {0x6001, {"FT232R", 1, kFtdiFullSpeedBytesPerBaud, 15'625}},
    {0x6010, {"FT2232", 2, kFtdiFullSpeedBytesPerBaud, 15'625}},
    {0x6011, {"FT4232H", 4, 20, 200'000}},
    {0x6014, {"FT232H", 1, 20, 200'000}},
    {0x6015, {"FT-X", 1, kFtdiFullSpeedBytesPerBaud, 15'625}},
}};

constexpr int kLinesPerInterface = 8;

std::string UsbNode(const FtdiDevice& device) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", device.bus, device.device);
  return path;
}

std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

std::string Found(const std::vector<FtdiDevice>& devices) {
  std::string list;
  for (const FtdiDevice& device : devices) {
    list += (list.empty() ? "" : ", ") + DescribeFtdiDevice(device);
  }
  return list;
}

constexpr const char* kUdevFix =
    "Install the udev rule 60-lcdpanel-ftdi.rules (the package puts it in "
    "/usr/lib/udev/rules.d; after `make install` copy it from PREFIX/lib/udev/rules.d to "
    "/etc/udev/rules.d), run `sudo udevadm control --reload`, then plug the adapter in again "
    "or run `sudo udevadm trigger` (see lcdpanel(1), ACCESS TO USB ADAPTERS).";

class SystemCalls final : public FtdiCalls {
 public:
  SystemCalls() : context_(ftdi_new()) {}
  ~SystemCalls() override {
    if (context_ != nullptr) ftdi_free(context_);
  }
  SystemCalls(const SystemCalls&) = delete;
  SystemCalls& operator=(const SystemCalls&) = delete;

  std::vector<FtdiDevice> Find(int* result) override {
    std::vector<FtdiDevice> devices;
    if (context_ == nullptr) {
      *result = -1;
      return devices;
    }
    ftdi_device_list* list = nullptr;
    // Vendor and product 0 stand for FTDI's own IDs, the ones the udev rule lists.
    *result = ftdi_usb_find_all(context_, &list, 0, 0);
    for (ftdi_device_list* item = list; item != nullptr; item = item->next) {
      FtdiDevice device;
      device.bus = libusb_get_bus_number(item->dev);
      device.device = libusb_get_device_address(item->dev);
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(item->dev, &descriptor) == 0) {
        device.product = descriptor.idProduct;
        device.release = descriptor.bcdDevice;
      }
      std::array<char, 128> serial{};
      if (ftdi_usb_get_strings2(context_, item->dev, nullptr, 0, nullptr, 0, serial.data(),
                                static_cast<int>(serial.size())) == 0) {
        device.serial = serial.data();
      }
      devices.push_back(std::move(device));
    }
    ftdi_list_free(&list);
    if (*result > 0) *result = 0;
    return devices;
  }

  bool MayOpen(const FtdiDevice& device) override {
    return ::access(UsbNode(device).c_str(), R_OK | W_OK) == 0;
  }

  int Open(const FtdiDevice& device, int interface) override {
    if (context_ == nullptr) return kFtdiContextInvalid;
    const int set = ftdi_set_interface(context_, static_cast<ftdi_interface>(interface));
    if (set < 0) return set;
    return ftdi_usb_open_bus_addr(context_, static_cast<std::uint8_t>(device.bus),
                                  static_cast<std::uint8_t>(device.device));
  }
  int Reset() override { return ftdi_usb_reset(context_); }
  int SetChunkSize(unsigned size) override { return ftdi_write_data_set_chunksize(context_, size); }
  int SetBitmode(std::uint8_t mask, std::uint8_t mode) override {
    return ftdi_set_bitmode(context_, mask, mode);
  }
  int SetBaudrate(int baudrate) override { return ftdi_set_baudrate(context_, baudrate); }
  int Write(const std::uint8_t* data, int size) override {
    return ftdi_write_data(context_, data, size);
  }
  std::string Error() override {
    return context_ != nullptr ? ftdi_get_error_string(context_) : "libftdi has no memory";
  }
  void Close() override { ftdi_usb_close(context_); }

 private:
  ftdi_context* context_;
};

}  // namespace

std::unique_ptr<FtdiCalls> SystemFtdiCalls() { return std::make_unique<SystemCalls>(); }

std::string DescribeFtdiDevice(const FtdiDevice& device) {
  const FtdiChip* chip = FindFtdiChip(device.product);
  return std::string(chip != nullptr ? chip->name : "FTDI 0403:" + Hex4(device.product)) +
         " usb=" + std::to_string(device.bus) + ":" + std::to_string(device.device) +
         (device.serial.empty() ? "" : " serial=" + device.serial);
}

std::string FtdiPermissionProblem(const FtdiDevice& device) {
  return "permission denied opening " + UsbNode(device) + ". " + kUdevFix;
}

const FtdiChip* FindFtdiChip(std::uint16_t product) {
  for (const auto& [id, chip] : kChips) {
    if (id == product) return &chip;
  }
  return nullptr;
}

int FtdiBaudrateFor(const FtdiChip& chip, std::chrono::nanoseconds pace) {
  if (pace.count() <= 0) return chip.maxBaudrate;
  const std::int64_t bytesPerSecond = 1'000'000'000 / pace.count();
  const std::int64_t baudrate = bytesPerSecond / chip.bytesPerBaud;
  return static_cast<int>(std::clamp<std::int64_t>(baudrate, 1, chip.maxBaudrate));
}

PortSection ListFtdiAdapters(FtdiCalls& calls) {
  PortSection section{"USB bit-bang adapters (ftdi)",
                      {},
                      "none: no FTDI chip (vendor 0403, products 6001, 6010, 6011, 6014, 6015) "
                      "is plugged in."};
  int result = 0;
  const std::vector<FtdiDevice> devices = calls.Find(&result);
  if (result < 0) {
    section.whenNone = "none found: looking failed (" + calls.Error() + ").";
    return section;
  }
  for (const FtdiDevice& device : devices) {
    PortEntry entry{"ftdi:usb=" + std::to_string(device.bus) + ":" + std::to_string(device.device),
                    DescribeFtdiDevice(device),
                    {}};
    if (!calls.MayOpen(device)) entry.problem = FtdiPermissionProblem(device);
    section.entries.push_back(std::move(entry));
  }
  return section;
}

namespace {

// The lines the map drives, as bit-bang's output mask; refuses a line that an
// interface does not have.
std::uint8_t OutputLines(const PinMap& map) {
  std::uint8_t outputs = 0;
  for (const PinLine& mapped : map.Lines()) {
    if (mapped.line >= kLinesPerInterface) {
      throw PortError("line " + std::to_string(mapped.line) + " (for pin " +
                      std::to_string(mapped.pin) +
                      ") does not exist: an FTDI interface has bit-bang lines 0 to 7 (ADBUS0..7, "
                      "D0..D7 on an FT232R). Map each pin to one of them.");
    }
    outputs |= static_cast<std::uint8_t>(1U << mapped.line);
  }
  return outputs;
}

// The chip of device, which has to be one this program knows to bit-bang.
const FtdiChip& KnownChip(const FtdiDevice& device) {
  const FtdiChip* chip = FindFtdiChip(device.product);
  if (chip == nullptr) {
    throw PortError(DescribeFtdiDevice(device) +
                    " is no chip that this program knows to bit-bang.");
  }
  return *chip;
}

// The number of the interface given as A..D (0 for the first), which the chip
// has to have: 1 for A.
int CheckedInterface(const FtdiDevice& device, const FtdiChip& chip, char interface) {
  const int number = interface == 0 ? 1 : interface - 'A' + 1;
  if (number > chip.interfaces) {
    throw PortError(DescribeFtdiDevice(device) + " has no interface " + std::string(1, interface) +
                    ": an " + std::string(chip.name) + " has " +
                    (chip.interfaces == 1
                         ? std::string("only A")
                         : "A to " + std::string(1, static_cast<char>('A' + chip.interfaces - 1))) +
                    ".");
  }
  return number;
}

}  // namespace

FtdiDevice FindFtdiAdapter(FtdiCalls& calls, const BackendSpec& wanted,
                           bool (*preferred)(const FtdiDevice&)) {
  int result = 0;
  const std::vector<FtdiDevice> devices = calls.Find(&result);
  if (result < 0) {
    throw PortError("looking for USB adapters failed: " + calls.Error() +
                    ". Check that USB works (`lsusb`) and start again.");
  }
  const bool named = !wanted.serial.empty() || wanted.usb;
  for (const FtdiDevice& device : devices) {
    if ((wanted.serial.empty() || device.serial == wanted.serial) &&
        (!wanted.usb || (device.bus == wanted.usb->bus && device.device == wanted.usb->device)) &&
        (named || preferred == nullptr || preferred(device))) {
      return device;
    }
  }
  if (!named && !devices.empty()) return devices.front();
  const std::string which = !wanted.serial.empty() ? " with serial number " + wanted.serial
                            : wanted.usb ? " at usb=" + std::to_string(wanted.usb->bus) + ":" +
                                               std::to_string(wanted.usb->device)
                                         : "";
  throw PortError("no FTDI adapter" + which + " found" +
                  (devices.empty()
                       ? std::string(" (none is plugged in, or this user may not see it)")
                       : " (found instead: " + Found(devices) + ")") +
                  ". Plug the adapter in, or choose one that `lcdpanel --list-ports` shows.");
}

void OpenFtdiAdapter(FtdiCalls& calls, const FtdiDevice& device, int interface) {
  const int opened = calls.Open(device, interface);
  if (opened >= 0) return;
  const std::string what = DescribeFtdiDevice(device);
  if (!calls.MayOpen(device)) {
    throw PortError("permission denied opening " + what + " (" + UsbNode(device) + "). " +
                    kUdevFix);
  }
  if (opened == kFtdiUnableToClaim) {
    throw PortError(what + " is held by another program (" + calls.Error() +
                    "). Close the program that uses it and start again.");
  }
  throw PortError("opening " + what + " failed: " + calls.Error() +
                  ". Plug it in again and start again.");
}

void RefuseFtdiSetUp(FtdiCalls& calls, const FtdiDevice& device, const char* step) {
  const std::string error = calls.Error();
  calls.Close();
  throw PortError(std::string(step) + " on " + DescribeFtdiDevice(device) + " failed: " + error +
                  ". Plug the adapter in again and start again.");
}

bool ReopenFtdiAdapter(FtdiCalls& calls, FtdiDevice* device, int interface,
                       const std::function<int()>& setUp, const std::string& who) {
  int result = 0;
  const std::vector<FtdiDevice> devices = calls.Find(&result);
  if (result < 0) return false;
  // By serial number where it has one: the USB address changes on a replug.
  // Without one, only an adapter that cannot be mistaken for another.
  const FtdiDevice* found = nullptr;
  int sameChip = 0;
  for (const FtdiDevice& candidate : devices) {
    if (!device->serial.empty() ? candidate.serial == device->serial
                                : candidate.product == device->product) {
      found = &candidate;
      ++sameChip;
    }
  }
  if (found == nullptr || sameChip != 1) return false;
  calls.Close();
  if (calls.Open(*found, interface) < 0) return false;
  if (setUp() < 0) {
    calls.Close();
    return false;
  }
  *device = *found;
  ReportWriteFault(who + ": the USB adapter " + DescribeFtdiDevice(*device) +
                   " is back; the display lost its state: press init.");
  return true;
}

std::string FtdiSendFailure(const std::string& who, FtdiCalls& calls, int written, int size) {
  const std::string cause =
      written < 0 ? calls.Error()
                  : "it took " + std::to_string(written) + " of " + std::to_string(size) + " bytes";
  return who + ": sending to the USB adapter failed: " + cause +
         ". Was it unplugged? The display misses what is sent until it is back: each later "
         "operation looks for it first. Plug it in again, then use \"init\".";
}

FtdiBackend::FtdiBackend(const BackendSpec& wanted, std::unique_ptr<FtdiCalls> calls)
    : RealPortBackend(DescribeBackend(wanted), std::chrono::nanoseconds(0)),
      calls_(std::move(calls)),
      map_(wanted.pins.empty()
               ? std::vector<PinLine>(kFtdiDefaultPins.begin(), kFtdiDefaultPins.end())
               : wanted.pins,
           "pin1=0;pin14=1;pin2=2;pin3=3;pin4=4;pin5=5"),
      outputs_(OutputLines(map_)) {
  const FtdiDevice chosen = FindFtdiAdapter(*calls_, wanted);
  chip_ = &KnownChip(chosen);
  interface_ = CheckedInterface(chosen, *chip_, wanted.interface);
  // Every chip keeps every pace the setting takes (kFtdiLongestPace).
  baudrate_ = FtdiBaudrateFor(*chip_, wanted.pace.value_or(kFtdiDefaultPace));
  OpenFtdiAdapter(*calls_, chosen, interface_);
  SetUpOrRefuse(chosen);
  device_ = chosen;
}

void FtdiBackend::SetUpOrRefuse(const FtdiDevice& device) {
  const char* step = "";
  if (SetUp(&step) < 0) RefuseFtdiSetUp(*calls_, device, step);
}

int FtdiBackend::SetUp(const char** step) {
  const std::pair<int (*)(FtdiBackend&), const char*> steps[] = {
      {[](FtdiBackend& b) { return b.calls_->Reset(); }, "resetting"},
      {[](FtdiBackend& b) { return b.calls_->SetChunkSize(kFtdiTransferBytes); },
       "setting the transfer size"},
      {[](FtdiBackend& b) { return b.calls_->SetBitmode(b.outputs_, kAsyncBitbang); },
       "turning on bit-bang mode"},
      {[](FtdiBackend& b) { return b.calls_->SetBaudrate(b.baudrate_); }, "setting the pace"},
  };
  for (const auto& [call, name] : steps) {
    const int result = call(*this);
    if (result < 0) {
      if (step != nullptr) *step = name;
      return result;
    }
  }
  return 0;
}

FtdiBackend::~FtdiBackend() { Close(); }

void FtdiBackend::Send(std::uint16_t port, std::uint8_t value) {
  levels_.Apply(port, value);
  const std::uint64_t high = map_.LevelBits(levels_);
  std::uint8_t lines = 0;
  for (std::size_t i = 0; i < map_.Lines().size(); ++i) {
    if (((high >> i) & 1U) != 0) lines |= static_cast<std::uint8_t>(1U << map_.Lines()[i].line);
  }
  pending_.push_back(lines);
}

void FtdiBackend::SendHeld() {
  if (pending_.empty()) return;
  if (!Faulty() || Reconnect()) {
    const auto size = static_cast<int>(pending_.size());
    const int written = calls_->Write(pending_.data(), size);
    if (written != size) {
      ReportLastingFault([&] { return FtdiSendFailure(Who(), *calls_, written, size); });
    }
  }
  pending_.clear();
}

bool FtdiBackend::Reconnect() {
  if (!ReopenFtdiAdapter(
          *calls_, &device_, interface_, [this] { return SetUp(); }, Who())) {
    return false;
  }
  WriteWentThrough();
  return true;
}

void FtdiBackend::Release() {
  SendHeld();
  calls_->Close();
}

}  // namespace portio
