/*
 * Turns a panel picture into the bytes the panel takes: SendFrame packs each eight-row band column
 * by column, SendPicture adds a trailing zero byte, and BuiltinPicture loads the built-in resource
 * picture.
 */
#include "display/picture_transfer.h"

#include <QString>
#include <cstdint>
#include <stdexcept>

#include "display/display_operations.h"
#include "display/geometry.h"
#include "link/link.h"

namespace {

using display::kPictureColumns;

// The alpha byte is masked off, so only red, green and blue all zero count as lit: 0xFF000000 is
// lit, 0xFF010000 is not.
bool IsLit(const QImage& picture, int column, int row) {
  return (picture.pixel(column, row) & 0x00FFFFFFU) == 0;
}

}  // namespace

namespace display {

QImage BuiltinPicture() {
  const QImage file(QStringLiteral(":/display/builtin.bmp"));
  if (file.width() != kPictureColumns || file.height() != kPictureRows) {
    throw std::runtime_error(
        "the built-in picture :/display/builtin.bmp is missing from the build");
  }
  return file.convertToFormat(QImage::Format_RGB32);
}

}  // namespace display

void SendFrame(const QImage& picture) {
  SetHomeAddress();
  for (int top = 0; top < display::kSentRows; top += display::kBankRows) {
    for (int column = 0; column < kPictureColumns; ++column) {
      std::uint8_t byte = 0;
      for (int j = 0; j < display::kBankRows; ++j) {
        // Row top + j lands in bit 7 − j; with top 8, row 8 sets 0x80 and row 15 sets 0x01.
        if (IsLit(picture, column, top + j)) byte |= static_cast<std::uint8_t>(0x80 >> j);
      }
      SendDataByte(byte);
    }
  }
}

void SendPicture(const QImage& picture) {
  SendFrame(picture);
  SendDataByte(0x00);
}
