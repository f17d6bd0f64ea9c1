/*
 * Models the display controller one byte at a time. MeaningOf decodes a command byte in the
 * command set in force. Command applies that meaning to the address, display mode or parameters.
 * Data stores a byte at the address and moves the address on. While a reset is held, both take
 * nothing until EndReset. DotShown and Shown read the memory back as dots with the display mode
 * applied.
 */
#include "emulator/controller_model.h"

namespace emulator {
namespace {

using Action = CommandMeaning::Action;

}  // namespace

CommandMeaning MeaningOf(std::uint8_t command, CommandSet set) {
  // The two set switches are tested first, so they mean the same in either set.
  if (command == 0x20) return {Action::kBasicSet};
  if (command == 0x21) return {Action::kParameterSet};
  if (set == CommandSet::kParameter) {
    // In the parameter set every byte from 0x80 up is Vop, and the argument keeps the whole byte:
    // 0xB3 gives Vop 179.
    if (command >= 0x80) return {Action::kVop, command};
    if (command >= 0x04 && command <= 0x07) return {Action::kTemp, command};
    if (command >= 0x08 && command <= 0x0B) return {Action::kHvGen, command};
    if (command >= 0x10 && command <= 0x17) return {Action::kBias, command};
    return {Action::kUnknown};
  }
  // The bank and column commands carry their address in the low bits: 0x43 selects bank 3 and 0x91
  // column 17. Bytes past the last bank (0x49 to 0x7F) or the last column (0xE6 up) fall through
  // to the switch below and come out unknown.
  if (command >= 0x40 && command < 0x40 + kBanks) {
    return {Action::kBank, static_cast<std::uint8_t>(command - 0x40)};
  }
  if (command >= 0x80 && command < 0x80 + kColumns) {
    return {Action::kColumn, static_cast<std::uint8_t>(command - 0x80)};
  }
  switch (command) {
    case 0x08:
      return {Action::kDisplayMode, static_cast<std::uint8_t>(DisplayMode::kBlank)};
    case 0x09:
      return {Action::kDisplayMode, static_cast<std::uint8_t>(DisplayMode::kAllOn)};
    case 0x0C:
      return {Action::kDisplayMode, static_cast<std::uint8_t>(DisplayMode::kNormal)};
    case 0x0D:
      return {Action::kDisplayMode, static_cast<std::uint8_t>(DisplayMode::kInverse)};
    default:
      return {Action::kUnknown};
  }
}

std::string Describe(CommandMeaning meaning) {
  switch (meaning.action) {
    case Action::kBasicSet:
      return "basic set";
    case Action::kParameterSet:
      return "parameter set";
    case Action::kBank:
      return "bank " + std::to_string(meaning.argument);
    case Action::kColumn:
      return "column " + std::to_string(meaning.argument);
    case Action::kDisplayMode:
      return std::string("display ") + DisplayModeName(static_cast<DisplayMode>(meaning.argument));
    case Action::kTemp:
      return "Temp " + std::to_string(meaning.argument);
    case Action::kHvGen:
      return "HV-gen " + std::to_string(meaning.argument);
    case Action::kBias:
      return "Bias " + std::to_string(meaning.argument);
    case Action::kVop:
      return "Vop " + std::to_string(meaning.argument);
    case Action::kUnknown:
      break;
  }
  // Reached for kUnknown and for any action value outside the enum.
  return "unknown";
}

const char* DisplayModeName(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::kBlank:
      return "blank";
    case DisplayMode::kAllOn:
      return "all dots on";
    case DisplayMode::kNormal:
      return "normal";
    case DisplayMode::kInverse:
      return "inverse";
  }
  return "?";
}

ControllerModel::ControllerModel() {
  // Memory comes up holding whatever its cells settled to; a fixed seed keeps
  // that noise the same from run to run.
  std::uint32_t noise = 0x2F6B3A91U;
  // Each cell takes the top byte of the next xorshift state (shifts 13, 17, 5), so the same seed
  // always yields the same pattern.
  for (std::uint8_t& cell : memory_) {
    noise ^= noise << 13U;
    noise ^= noise >> 17U;
    noise ^= noise << 5U;
    cell = static_cast<std::uint8_t>(noise >> 24U);
  }
}

void ControllerModel::Command(std::uint8_t command) {
  // A byte that arrives during reset is dropped without trace and is not counted as unknown.
  if (inReset_) return;
  // The byte is decoded in the set in force now, so 0x21 followed by 0x80 sets Vop rather than
  // column 0.
  const CommandMeaning meaning = MeaningOf(command, set_);
  switch (meaning.action) {
    case Action::kBasicSet:
      set_ = CommandSet::kBasic;
      break;
    case Action::kParameterSet:
      set_ = CommandSet::kParameter;
      break;
    case Action::kBank:
      bank_ = meaning.argument;
      break;
    case Action::kColumn:
      column_ = meaning.argument;
      break;
    case Action::kDisplayMode:
      mode_ = static_cast<DisplayMode>(meaning.argument);
      break;
    case Action::kTemp:
      parameters_.temp = meaning.argument;
      break;
    case Action::kHvGen:
      parameters_.hvGen = meaning.argument;
      break;
    case Action::kBias:
      parameters_.bias = meaning.argument;
      break;
    case Action::kVop:
      parameters_.vop = meaning.argument;
      break;
    case Action::kUnknown:
      ++unknownCommands_;
      break;
  }
}

void ControllerModel::Data(std::uint8_t value) {
  if (inReset_) return;
  memory_[Index(bank_, column_)] = value;
  // The address moves one column per byte. After column 101 it goes to column 0 of the next bank,
  // and after bank 8 back to bank 0. So 918 bytes from bank 0 column 0 rewrite the whole memory
  // once.
  if (++column_ < kColumns) return;
  column_ = 0;
  if (++bank_ == kBanks) bank_ = 0;
}

void ControllerModel::BeginReset() {
  // Memory, parameters and the unknown-command count are kept. Only the display mode, the command
  // set and the address go back to their power-on values.
  inReset_ = true;
  mode_ = DisplayMode::kBlank;
  set_ = CommandSet::kBasic;
  bank_ = 0;
  column_ = 0;
}

bool ControllerModel::DotShown(int column, int row) const {
  // Row 10 is bit 5 (7 - 10 % 8) of bank 1 (10 / 8). The bit is read in every mode, but Blank and
  // AllOn ignore it.
  const bool bit = ((Memory(row / 8, column) >> (7 - row % 8)) & 1U) != 0;
  switch (mode_) {
    case DisplayMode::kBlank:
      return false;
    case DisplayMode::kAllOn:
      return true;
    case DisplayMode::kNormal:
      return bit;
    case DisplayMode::kInverse:
      return !bit;
  }
  // Reached only if mode_ holds a value outside the enum.
  return false;
}

ShownDots ControllerModel::Shown() const {
  ShownDots dots;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // Rows stop at 64, so of bank 8 only bit 7 is ever shown.
      dots.dark[ShownDots::Index(column, row)] = DotShown(column, row);
    }
  }
  return dots;
}

}  // namespace emulator
