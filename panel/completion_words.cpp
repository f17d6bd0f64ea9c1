#include "panel/completion_words.h"

#include <array>
#include <string_view>

#include "display/picture_file.h"
#include "panel/operation_words.h"
#include "panel/program_options.h"
#include "portio/backend_types.h"
#include "portio/port_setting.h"

namespace panel {
namespace {

// What recordings are named: our traces are text, our records and the
// analysers' captures VCD, sigrok's sessions .sr.
constexpr std::array<std::string_view, 3> kRecordingSuffixes{"txt", "vcd", "sr"};

std::string OperationLine(const char* key, ListFor list) {
  std::string line = key;
  for (const Operation& operation : Operations()) {
    if (!TakenIn(operation, list)) continue;
    line += ' ';
    line += operation.word;
    if (operation.value != ValueKind::kNone) line += '=';
  }
  return line + '\n';
}

std::string ListLine(const char* key, const QStringList& words) {
  std::string line = key;
  for (const QString& word : words) line += ' ' + word.toStdString();
  return line + '\n';
}

}  // namespace

std::string CompletionWords() {
  std::string text;
  for (const ProgramOption& option : ProgramOptions()) {
    if (option.hidden) continue;
    text += "option " + option.Name().toStdString() + ' ' +
            (option.valueName.isEmpty() ? std::string("-") : option.valueName.toStdString());
    for (const QString& name : option.names) {
      if (name != option.Name()) text += ' ' + name.toStdString();
    }
    text += '\n';
  }
  text += OperationLine("do", ListFor::kScript);
  text += OperationLine("send", ListFor::kRunningPanel);
  // The names a word takes after its '=': "choice pattern checker ...".
  for (const Operation& operation : Operations()) {
    if (operation.value != ValueKind::kChoice) continue;
    text += "choice " + std::string(operation.word);
    for (const std::string_view name : operation.choices) text += ' ' + std::string(name);
    text += '\n';
  }
  text += ListLine("dither", display::DitherMethods());
  for (const portio::BackendType& type : portio::BackendTypes()) {
    text += "port " + std::string(type.name) + ' ' +
            (type.TakesPath() ? std::string(type.pathName) : std::string("-"));
    for (const std::string& key : portio::OptionKeys(type.name)) text += ' ' + key + '=';
    text += '\n';
  }
  text += ListLine("picture", display::ReadablePictureFormats());
  text += "recording";
  for (const std::string_view suffix : kRecordingSuffixes) text += ' ' + std::string(suffix);
  return text + '\n';
}

}  // namespace panel
