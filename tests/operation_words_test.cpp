// The words of an operations list.

#include "panel/operation_words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using panel::FindOperation;
using panel::ListFor;
using panel::OperationWord;
using panel::ParseOperations;
using std::chrono::milliseconds;
using ::testing::HasSubstr;

OperationWord Word(const char* word) { return {FindOperation(word)}; }
OperationWord Number(const char* word, int number) { return {FindOperation(word), number}; }
OperationWord Wait(milliseconds duration) { return {FindOperation("pause"), 0, duration}; }
OperationWord Unlimited(const char* word) { return {FindOperation(word), 0, {}, true}; }

// A word's name is taken in any case and with blanks around it; its value
// with the blanks around it cut, and otherwise as written.
TEST(OperationWordsTest, ReadsEveryWordInOrder) {
  const struct {
    const char* text;
    std::vector<OperationWord> words;
  } cases[] = {
      {"init,cls,fill,fill102,draw,reset,off,time",
       {Word("init"), Word("cls"), Word("fill"), Word("fill102"), Word("draw"), Word("reset"),
        Word("off"), Word("time")}},
      {"hv-gen=8,vop=255,bias=16,temp=7",
       {Number("hv-gen", 8), Number("vop", 255), Number("bias", 16), Number("temp", 7)}},
      {" Init , VOP=200 ,Draw", {Word("init"), Number("vop", 200), Word("draw")}},
      {"vop= 200,vop =201, vop = 202 ,\tVop\t=\t203\t",
       {Number("vop", 200), Number("vop", 201), Number("vop", 202), Number("vop", 203)}},
      {"pause=250ms,pause=2s,pause=1m,pause=0s, PAUSE = 5s",
       {Wait(milliseconds(250)), Wait(milliseconds(2000)), Wait(milliseconds(60000)),
        Wait(milliseconds(0)), Wait(milliseconds(5000))}},
      // A play without a number plays once.
      {"play,play=3,play=loop, Play = 1000 ,stop",
       {Number("play", 1), Number("play", 3), Unlimited("play"), Number("play", 1000),
        Word("stop")}},
      {"fps=1,fps=max,FPS = 1000", {Number("fps", 1), Unlimited("fps"), Number("fps", 1000)}},
  };
  for (const auto& c : cases) {
    const panel::ParsedOperations parsed = ParseOperations(c.text, ListFor::kScript);
    EXPECT_EQ(parsed.error, "") << c.text;
    EXPECT_EQ(parsed.words, c.words) << c.text;
  }
}

TEST(OperationWordsTest, RefusesABadWordNamingItAndWhatIsValid) {
  const struct {
    const char* text;
    ListFor list;
    const char* error;  // a part of the sentence
  } cases[] = {
      {"init,inti", ListFor::kScript,
       "unknown operation 'inti': use init, cls, fill, fill102, draw, reset, off, time, "
       "hv-gen=N (8 to 11), vop=N (128 to 255), bias=N (16 to 23), temp=N (4 to 7), "
       "pause=DURATION (250ms, 2s, 1m), play[=N] (1 to 1000, or loop), fps=N (1 to 1000, or "
       "max), stop."},
      {"vop=300", ListFor::kScript,
       "'vop=300' is out of range: the vop slider goes from 128 to 255."},
      {"hv-gen=7", ListFor::kScript,
       "'hv-gen=7' is out of range: the hv-gen slider goes from 8 to 11."},
      {"temp=", ListFor::kScript,
       "'temp=' is not an operation: temp=N takes a whole number from 4 to 7."},
      {"bias=0x10", ListFor::kScript, "bias=N takes a whole number from 16 to 23"},
      {"vop", ListFor::kScript, "vop=N takes a whole number"},
      {"vop=2 00", ListFor::kScript, "'vop=2 00' is not an operation: vop=N takes"},
      {"init=1", ListFor::kScript, "'init=1' is not an operation: init takes no value."},
      {"in it", ListFor::kScript, "unknown operation 'in it'"},
      {"pause=5", ListFor::kScript, "pause=DURATION takes a whole number with ms, s or m"},
      {"pause=2S", ListFor::kScript, "'pause=2S' is not an operation"},
      {"pause=2 s", ListFor::kScript, "'pause=2 s' is not an operation"},
      {"pause=25h", ListFor::kScript, "pause=DURATION takes"},
      {"pause=1441m", ListFor::kScript, "up to a day"},
      {"pause=-1s", ListFor::kScript, "pause=DURATION takes"},
      {"init,,cls", ListFor::kScript, "hold an empty word"},
      {"init, ,cls", ListFor::kScript, "hold an empty word"},
      {"init,", ListFor::kScript, "hold an empty word"},
      {"init,pause=1s", ListFor::kRunningPanel, "'pause=1s' is not taken here"},
      {"nope", ListFor::kRunningPanel, "temp=N (4 to 7), play[=N] (1 to 1000, or loop), "},
      {"fps=0", ListFor::kScript, "'fps=0' is out of range: the frame rate goes from 1 to 1000."},
      {"fps", ListFor::kScript, "fps=N takes a whole number from 1 to 1000, or max."},
      {"fps=MAX", ListFor::kScript, "fps=N takes a whole number from 1 to 1000, or max."},
      {"play=0", ListFor::kRunningPanel,
       "'play=0' is out of range: the number of rounds goes from 1 to 1000."},
      {"play=forever", ListFor::kScript, "play[=N] takes a whole number from 1 to 1000, or loop."},
      {"stop=1", ListFor::kScript, "stop takes no value"},
  };
  for (const auto& c : cases) {
    const panel::ParsedOperations parsed = ParseOperations(c.text, c.list);
    EXPECT_THAT(parsed.error, HasSubstr(c.error)) << c.text;
    EXPECT_TRUE(parsed.words.empty()) << c.text;
  }
}

}  // namespace
