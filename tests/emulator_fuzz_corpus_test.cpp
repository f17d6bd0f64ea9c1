/*
 * Replays every seed file in the fuzz corpus directory through fuzz::BrokenInvariant, which must
 * return an empty string for each seed read whole in binary.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/invariants.h"

namespace {

TEST(EmulatorFuzzCorpusTest, EverySeedReplaysCleanly) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LCDPANEL_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    // An empty seed file fails the test at once instead of replaying as nothing.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(
        fuzz::BrokenInvariant(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        "");
    ++replayed;
  }
  // At least five seeds must have replayed, so a nearly empty corpus fails too.
  EXPECT_GE(replayed, 5);
}

}  // namespace
