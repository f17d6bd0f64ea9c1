#pragma once

// PNG files made byte by byte, with any size in their header: pictures no
// image writer would make, for the guards of the picture loader.

#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

// The CRC-32 of PNG chunks (ISO 3309), bit by bit.
inline std::uint32_t PngCrc(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return crc ^ 0xFFFFFFFFU;
}

inline std::string BigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24U), static_cast<char>(value >> 16U),
          static_cast<char>(value >> 8U), static_cast<char>(value)};
}

// A chunk of type and data; crcFlip changes its CRC, so that it is wrong.
inline std::string PngChunk(std::string_view type, std::string_view data,
                            std::uint32_t crcFlip = 0) {
  const std::string typed = std::string(type) + std::string(data);
  return BigEndian(static_cast<std::uint32_t>(data.size())) + typed +
         BigEndian(PngCrc(typed) ^ crcFlip);
}

// A one-bit grey PNG whose header says width × height, with an image
// chunk of a few bytes and an end; the header's CRC broken when asked.
inline std::string PngWithHeader(std::uint32_t width, std::uint32_t height,
                                 bool brokenHeaderCrc = false) {
  const std::string header = BigEndian(width) + BigEndian(height) + std::string("\x01\0\0\0\0", 5);
  // A zlib stream of two zero bytes: one row of a 1 × 1 picture.
  const std::string image("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header, brokenHeaderCrc ? 1 : 0) +
         PngChunk("IDAT", image) + PngChunk("IEND", "");
}

}  // namespace test_support
