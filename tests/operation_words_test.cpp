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

// Builds an expected word that holds only the looked-up operation. Every other member keeps its
// default, so it cannot equal a parsed word that carries a number, a duration, a text or the
// unlimited flag.
OperationWord Word(const char* word) { return {FindOperation(word)}; }
// The second member holds the value. The pattern cases also use it: they expect the names checker,
// checker8, hlines, vlines, border and gradient as 0 to 5, in that order.
OperationWord Number(const char* word, int number) { return {FindOperation(word), number}; }
// A pause carries its length only in the third member, with the number left at 0. For example,
// "pause=1m" must give 60000 ms.
OperationWord Wait(milliseconds duration) { return {FindOperation("pause"), 0, duration}; }
// The fourth member holds the text, with number 0 and an empty duration. An empty text and a
// missing one therefore compare equal to the same word.
OperationWord Text(const char* word, const char* text) {
  return {FindOperation(word), 0, {}, text};
}
// Designated initializers set only the operation and the flag that play=loop and fps=max set. The
// number stays at its default, so this never equals Number("play", 1).
OperationWord Unlimited(const char* word) {
  return {.operation = FindOperation(word), .unlimited = true};
}

// A word's name is taken in any case and with blanks around it; its value
// with the blanks around it cut, and otherwise as written.
TEST(OperationWordsTest, ReadsEveryWordInOrder) {
  // Each case pairs a list as written with the words that ParseOperations must give back. Order
  // and repeats are kept, and no word is merged or dropped.
  const struct {
    const char* text;
    std::vector<OperationWord> words;
  } cases[] = {
      {"init,cls,fill,fill102,draw,reset,off,time",
       {Word("init"), Word("cls"), Word("fill"), Word("fill102"), Word("draw"), Word("reset"),
        Word("off"), Word("time")}},
      {"hv-gen=8,vop=255,bias=16,temp=7",
       {Number("hv-gen", 8), Number("vop", 255), Number("bias", 16), Number("temp", 7)}},
      // Hex as the window's log shows the bytes.
      {"vop=0xB3,vop=0xff,bias=0X10,hv-gen=0x0b, temp = 0x4 ",
       {Number("vop", 0xB3), Number("vop", 0xFF), Number("bias", 0x10), Number("hv-gen", 11),
        Number("temp", 4)}},
      {" Init , VOP=200 ,Draw", {Word("init"), Number("vop", 200), Word("draw")}},
      {"vop= 200,vop =201, vop = 202 ,\tVop\t=\t203\t",
       {Number("vop", 200), Number("vop", 201), Number("vop", 202), Number("vop", 203)}},
      {"pause=250ms,pause=2s,pause=1m,pause=0s, PAUSE = 5s",
       {Wait(milliseconds(250)), Wait(milliseconds(2000)), Wait(milliseconds(60000)),
        Wait(milliseconds(0)), Wait(milliseconds(5000))}},
      {"normal,inverse,blank,all-on,ALL-ON",
       {Word("normal"), Word("inverse"), Word("blank"), Word("all-on"), Word("all-on")}},
      {"pattern=checker,pattern=checker8,pattern=hlines,pattern=vlines,pattern=border,"
       "Pattern = Gradient",
       {Number("pattern", 0), Number("pattern", 1), Number("pattern", 2), Number("pattern", 3),
        Number("pattern", 4), Number("pattern", 5)}},
      {"size=1,size=65,x=0,x=101,y=64",
       {Number("size", 1), Number("size", 65), Number("x", 0), Number("x", 101), Number("y", 64)}},
      // A play without a number plays once.
      {"play,play=3,play=loop, Play = 1000 ,stop",
       {Number("play", 1), Number("play", 3), Unlimited("play"), Number("play", 1000),
        Word("stop")}},
      {"fps=1,fps=max,FPS = 1000", {Number("fps", 1), Unlimited("fps"), Number("fps", 1000)}},
  };
  // Every case goes through the script list, which is the only list that takes pause. The same
  // words in a running panel's list would refuse "pause=…".
  for (const auto& c : cases) {
    // ParsedOperations carries both the words and an error sentence, and success is told apart by
    // the error being empty.
    const panel::ParsedOperations parsed = ParseOperations(c.text, ListFor::kScript);
    // The list text is streamed after a failure so that a broken case names itself among the many
    // in the loop.
    EXPECT_EQ(parsed.error, "") << c.text;
    EXPECT_EQ(parsed.words, c.words) << c.text;
  }
}

// A text keeps its case and inner blanks; quotes keep commas and the blanks
// at its ends; \n, \" and \\ are its escapes, quoted or not.
TEST(OperationWordsTest, ReadsTextsBareAndQuoted) {
  // Same layout as above. Here the expected texts hold what remains after quotes and escapes are
  // undone, so R"(say \"hi\")" must arrive as say "hi".
  const struct {
    const char* text;
    std::vector<OperationWord> words;
  } cases[] = {
      {"text=Hello World", {Text("text", "Hello World")}},
      {"TEXT =  Two  blanks  ", {Text("text", "Two  blanks")}},
      {R"(text="a, b",draw)", {Text("text", "a, b"), Word("draw")}},
      {R"(text=" kept ends ")", {Text("text", " kept ends ")}},
      {R"(text="say \"hi\", then \\ go",init)",
       {Text("text", R"(say "hi", then \ go)"), Word("init")}},
      {R"(text=one\ntwo)", {Text("text", "one\ntwo")}},
      {R"(text="x=1,y=2")", {Text("text", "x=1,y=2")}},
      {R"(text="",text=)", {Text("text", ""), Text("text", "")}},
      {"text=Grüße", {Text("text", "Grüße")}},
      {R"(font=DejaVu Sans,font="Liberation Mono",font=builtin)",
       {Text("font", "DejaVu Sans"), Text("font", "Liberation Mono"), Text("font", "builtin")}},
  };
  // Texts and fonts are read with the running panel's list, showing that that list takes them as
  // the script list does.
  for (const auto& c : cases) {
    const panel::ParsedOperations parsed = ParseOperations(c.text, ListFor::kRunningPanel);
    EXPECT_EQ(parsed.error, "") << c.text;
    EXPECT_EQ(parsed.words, c.words) << c.text;
  }
}

// Each case gives the list to read with and a piece of the sentence expected. The full sentences
// show the shape: the bad word in single quotes, then why it is refused, then what is taken
// instead. For an unknown name, that is every word the list takes, with its range.
TEST(OperationWordsTest, RefusesABadWordNamingItAndWhatIsValid) {
  // The list matters only where the same words are judged differently: pause is refused by
  // kRunningPanel and taken by kScript.
  const struct {
    const char* text;
    ListFor list;
    const char* error;  // a part of the sentence
  } cases[] = {
      {"init,inti", ListFor::kScript,
       "unknown operation 'inti': use init, cls, fill, fill102, draw, reset, off, time, "
       "hv-gen=N (8 to 11), vop=N (128 to 255), bias=N (16 to 23), temp=N (4 to 7), "
       "pause=DURATION (250ms, 2s, 1m), normal, inverse, blank, all-on, "
       "pattern=NAME (checker, checker8, hlines, vlines, border, gradient), text=STRING, "
       "font=FAMILY, size=N (1 to 65), x=N (0 to 101), y=N (0 to 64), play[=N] (1 to 1000, or "
       "loop), "
       "fps=N (1 to 1000, or max), stop."},
      {"vop=300", ListFor::kScript,
       "'vop=300' is out of range: the vop slider goes from 128 to 255."},
      {"hv-gen=7", ListFor::kScript,
       "'hv-gen=7' is out of range: the hv-gen slider goes from 8 to 11."},
      {"temp=", ListFor::kScript,
       "'temp=' is not an operation: temp=N takes a whole number from 4 to 7."},
      {"bias=0x", ListFor::kScript, "bias=N takes a whole number from 16 to 23"},
      {"bias=0x1G", ListFor::kScript, "bias=N takes a whole number from 16 to 23"},
      {"bias=0x-10", ListFor::kScript, "bias=N takes a whole number from 16 to 23"},
      {"bias=0x+10", ListFor::kScript, "bias=N takes a whole number from 16 to 23"},
      {"bias=0x 10", ListFor::kScript, "bias=N takes a whole number from 16 to 23"},
      {"bias=x10", ListFor::kScript, "bias=N takes a whole number from 16 to 23"},
      {"vop=0x100", ListFor::kScript, "'vop=0x100' is out of range: the vop slider goes from"},
      {"vop=0xFFFFFFFFFFFFFFFFFF", ListFor::kScript, "vop=N takes a whole number"},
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
      {"nope", ListFor::kRunningPanel, "temp=N (4 to 7), normal,"},
      {"pattern=stripes", ListFor::kScript,
       "'pattern=stripes' is not an operation: pattern=NAME takes checker, checker8, hlines, "
       "vlines, border or gradient."},
      {"pattern", ListFor::kScript, "pattern=NAME takes checker"},
      {"inverse=1", ListFor::kScript, "inverse takes no value"},
      {"size=0", ListFor::kScript, "'size=0' is out of range: the text size goes from 1 to 65."},
      {"x=102", ListFor::kScript, "the text's column goes from 0 to 101"},
      {"y=65", ListFor::kScript, "the text's row goes from 0 to 64"},
      {"text", ListFor::kScript, "text=STRING takes a text, in double quotes where it holds a"},
      {R"(text="a, b)", ListFor::kScript, "open a double quote that they never close"},
      {R"(init,text="a\",draw)", ListFor::kScript, "never close"},
      {R"(text=say "hi")", ListFor::kScript, "'text=say \"hi\"' is not an operation"},
      {R"(text=tab\t)", ListFor::kScript, "with \\n for a new line"},
      {R"(text=ends\)", ListFor::kScript, "text=STRING takes a text"},
      {R"(text="a" "b")", ListFor::kScript, "text=STRING takes a text"},
      {"fps=0", ListFor::kScript, "'fps=0' is out of range: the frame rate goes from 1 to 1000."},
      {"fps", ListFor::kScript, "fps=N takes a whole number from 1 to 1000, or max."},
      {"fps=MAX", ListFor::kScript, "fps=N takes a whole number from 1 to 1000, or max."},
      {"play=0", ListFor::kRunningPanel,
       "'play=0' is out of range: the number of rounds goes from 1 to 1000."},
      {"play=forever", ListFor::kScript, "play[=N] takes a whole number from 1 to 1000, or loop."},
      {"stop=1", ListFor::kScript, "stop takes no value"},
  };
  // HasSubstr lets a case pin only the distinctive part. For example, the five malformed hex
  // values of bias all share the sentence that asks for a whole number from 16 to 23.
  for (const auto& c : cases) {
    const panel::ParsedOperations parsed = ParseOperations(c.text, c.list);
    EXPECT_THAT(parsed.error, HasSubstr(c.error)) << c.text;
    // Reading is all or nothing: "init,inti" gives no words at all, not the good init before the
    // bad word. A caller therefore never runs part of a refused list.
    EXPECT_TRUE(parsed.words.empty()) << c.text;
  }
}

}  // namespace
