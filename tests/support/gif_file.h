#pragma once

// Writes animated GIF files for tests, which Qt cannot write: two colours,
// every frame the whole picture, its dots LZW-coded without compression (a
// clear code after every two dots keeps the codes three bits wide).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Whether the dot at (x, y) of a frame is black.
using GifFrame = std::function<bool(int x, int y)>;

class GifBits {
 public:
  void Put(unsigned code) {
    for (int bit = 0; bit < 3; ++bit) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() = static_cast<char>(static_cast<unsigned char>(bytes_.back()) |
                                        (((code >> bit) & 1U) << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  // The coded dots as data sub-blocks of up to 255 bytes, then the end block.
  [[nodiscard]] std::string Blocks() const {
    std::string blocks;
    for (std::size_t at = 0; at < bytes_.size(); at += 255) {
      const std::string block = bytes_.substr(at, 255);
      blocks += static_cast<char>(block.size());
      blocks += block;
    }
    return blocks + '\0';
  }

 private:
  std::string bytes_;
  int used_ = 0;
};

// A GIF of width × height dots, each frame shown delay hundredths of a second;
// its frames cover the top left of a screen of screenWidth × screenHeight
// where that is larger.
inline std::string GifFile(int width, int height, const std::vector<GifFrame>& frames, int delay,
                           int screenWidth = 0, int screenHeight = 0) {
  const auto word = [](int value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
  };
  // Header, screen of width × height with a 4-colour table: black, white, unused.
  std::string gif = "GIF89a" + word(std::max(width, screenWidth)) +
                    word(std::max(height, screenHeight)) + std::string("\xF1\x00\x00", 3);
  gif += std::string("\x00\x00\x00\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00", 12);
  // Played over and over.
  gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  constexpr unsigned kClear = 4;
  constexpr unsigned kEnd = 5;
  for (const GifFrame& dark : frames) {
    gif += std::string("\x21\xF9\x04\x00", 4) + word(delay) + std::string("\x00\x00", 2);
    gif += ',' + word(0) + word(0) + word(width) + word(height) + '\0';  // the image's place
    gif += '\x02';                                                       // the least code size
    GifBits bits;
    int sinceClear = 2;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (sinceClear == 2) {
          bits.Put(kClear);
          sinceClear = 0;
        }
        bits.Put(dark(x, y) ? 0 : 1);
        ++sinceClear;
      }
    }
    bits.Put(kEnd);
    gif += bits.Blocks();
  }
  return gif + ';';
}

}  // namespace test_support
