#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace emulator {

// The controller's own geometry, kept apart from the panel's (display/
// geometry.h) on purpose: the model checks what the panel sends, so it takes
// nothing from the side that sends.
inline constexpr int kBanks = 9;
inline constexpr int kColumns = 102;
inline constexpr int kRows = 65;  // bank 8 shows its top bit only

enum class CommandSet : std::uint8_t { kBasic, kParameter };
enum class DisplayMode : std::uint8_t { kBlank, kAllOn, kNormal, kInverse };

// What the glass shows: for every dot, whether it is dark.
struct ShownDots {
  std::array<bool, static_cast<std::size_t>(kColumns) * kRows> dark{};

  [[nodiscard]] static std::size_t Index(int column, int row) {
    return static_cast<std::size_t>(row) * kColumns + static_cast<std::size_t>(column);
  }
  [[nodiscard]] bool At(int column, int row) const { return dark[Index(column, row)]; }
  friend bool operator==(const ShownDots&, const ShownDots&) = default;
};

// The four values of the parameter set; unknown until the controller is given one.
struct Parameters {
  std::optional<std::uint8_t> hvGen;
  std::optional<std::uint8_t> vop;
  std::optional<std::uint8_t> bias;
  std::optional<std::uint8_t> temp;
};

// What a command byte does in the command set in force when it arrives.
struct CommandMeaning {
  enum class Action : std::uint8_t {
    kBasicSet,
    kParameterSet,
    kBank,         // argument: the bank
    kColumn,       // argument: the column
    kDisplayMode,  // argument: a DisplayMode
    kTemp,         // argument: the whole byte, as for the three below
    kHvGen,
    kBias,
    kVop,
    kUnknown,
  };
  Action action;
  std::uint8_t argument = 0;
};

[[nodiscard]] CommandMeaning MeaningOf(std::uint8_t command, CommandSet set);

// "parameter set", "column 17", "display inverse", "Vop 179", "unknown".
[[nodiscard]] std::string Describe(CommandMeaning meaning);

[[nodiscard]] const char* DisplayModeName(DisplayMode mode);

// The display controller as the wire drives it: 9 banks of 102 columns, each
// byte 8 dots high, a write address that moves one column on after every data
// byte, two command sets, four display modes and four parameters.
class ControllerModel {
 public:
  // Power-on: memory holds noise, the display is blank, the basic set is in
  // force, the address is bank 0 column 0, and no parameter is known.
  ControllerModel();

  void Command(std::uint8_t command);
  void Data(std::uint8_t value);
  // While held in reset the controller takes no byte; memory survives.
  void BeginReset();
  void EndReset() { inReset_ = false; }

  [[nodiscard]] std::uint8_t Memory(int bank, int column) const {
    return memory_[Index(bank, column)];
  }
  [[nodiscard]] int Bank() const { return bank_; }
  [[nodiscard]] int Column() const { return column_; }
  [[nodiscard]] CommandSet Set() const { return set_; }
  [[nodiscard]] DisplayMode Mode() const { return mode_; }
  [[nodiscard]] const Parameters& Params() const { return parameters_; }
  [[nodiscard]] bool InReset() const { return inReset_; }
  [[nodiscard]] std::uint64_t UnknownCommands() const { return unknownCommands_; }

  // Whether the glass shows the dot at (column, row) dark, display mode
  // included. Row r is bit 7 - r % 8 of bank r / 8.
  [[nodiscard]] bool DotShown(int column, int row) const;
  // DotShown for every dot.
  [[nodiscard]] ShownDots Shown() const;

 private:
  static std::size_t Index(int bank, int column) {
    return static_cast<std::size_t>(bank) * kColumns + static_cast<std::size_t>(column);
  }

  static constexpr std::size_t kMemorySize = static_cast<std::size_t>(kBanks) * kColumns;
  std::array<std::uint8_t, kMemorySize> memory_{};
  int bank_ = 0;
  int column_ = 0;
  CommandSet set_ = CommandSet::kBasic;
  DisplayMode mode_ = DisplayMode::kBlank;
  Parameters parameters_;
  bool inReset_ = false;
  std::uint64_t unknownCommands_ = 0;
};

}  // namespace emulator
