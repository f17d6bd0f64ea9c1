#pragma once

#include <QImage>

// The panel picture is display::kPictureColumns × display::kPictureRows dots
// (display/geometry.h). A dot is lit when its colour is pure black (red, green
// and blue all 0); any other colour, however dark, is unlit.

namespace display {

// The picture the panel starts with (display/builtin.bmp, built into the
// program), as a 102 × 65 QImage::Format_RGB32 whose dots are all pure black
// or pure white. Throws std::runtime_error if the built-in file cannot be read.
QImage BuiltinPicture();

}  // namespace display

// Home address, then the 816 data bytes of rows 0 to 63: band b (rows 8b to
// 8b + 7) after band b − 1, columns 0 to 101 in each, one byte per column with
// the band's top row in bit 7. Each dot is read just before its byte is sent.
// The picture must be at least 102 × 64 dots.
void SendFrame(const QImage& picture);

// "Draw": SendFrame, then one more data byte 0x00.
void SendPicture(const QImage& picture);
