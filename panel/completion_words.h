#pragma once

#include <string>

namespace panel {

// What the shell's completion offers, read from the tables, a line each:
//   option NAME VALUE SHORT...  every option of the help: "option port SETTING p",
//                               VALUE "-" for a switch
//   do WORD...                  the words of --do, "vop=" where one takes a value
//   send WORD...                those of --send
//   dither METHOD...
//   port TYPE PATH KEY...       a type of port setting entry: "port ftdi - pace= serial= ..."
//   picture SUFFIX...           the picture files --picture reads
//   recording SUFFIX...         the files --replay is given
// so that the completion script follows the program it completes.
std::string CompletionWords();

}  // namespace panel
