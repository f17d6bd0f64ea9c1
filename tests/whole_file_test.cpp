// Where a file written whole is rewritten in place rather than replaced: the
// cases that the table of outputs (output_paths_test.cpp) does not reach.

#include "fileio/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using WholeFileTest = test_support::TempDirTest;

ino_t Inode(const fs::path& path) {
  struct stat node {};
  ::stat(path.c_str(), &node);
  return node.st_ino;
}

TEST_F(WholeFileTest, AFileWithAnotherNameIsRewrittenInPlaceAndAnOnlyNameReplaced) {
  const fs::path first = dir / "first.png";
  std::ofstream(first) << "an older and longer picture";
  fs::create_hard_link(first, dir / "second.png");
  const ino_t shared = Inode(first);
  EXPECT_EQ(fileio::WriteWholeFile(first.string(), "new"), "");
  EXPECT_EQ(Read(dir / "second.png"), "new") << "the other name sees the new bytes";
  EXPECT_EQ(Inode(first), shared);

  fs::remove(dir / "second.png");
  EXPECT_EQ(fileio::WriteWholeFile(first.string(), "newer"), "");
  EXPECT_EQ(Read(first), "newer");
  EXPECT_NE(Inode(first), shared) << "replaced through a new file beside it";
  EXPECT_EQ(Names(dir), std::vector<std::string>{"first.png"}) << "no new file left beside it";
}

TEST_F(WholeFileTest, WhatCannotBeWrittenIsToldBeforeAnythingIsOpened) {
  std::ofstream(dir / "file") << "x";
  const struct {
    fs::path path;
    std::string cause;
  } cases[] = {
      {dir / "new.png", ""},
      {dir / "file", ""},
      {dir, "it is a folder"},
      {dir / "missing" / "x.png", "its folder does not exist"},
      {dir / "file" / "x.png", "Not a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileio::CheckWholeFile(c.path.string()), c.cause) << c.path;
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{"file"}) << "nothing made";
}

}  // namespace
