#pragma once

#include <QApplication>
#include <QMessageBox>

namespace panel {

// The application object: an exception that escapes an event handler is shown
// in an error box, and the event loop goes on.
class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Writes text to stderr, prefixed with the application's name.
  static void PrintError(const QString& text);
  // A critical message box titled with the application's name, shown until
  // it is closed.
  static void ShowErrorBox(const QString& text);
  // Such a box, not yet shown, over the active window. Its text is plain:
  // what it quotes from a setting cannot pass for markup.
  static QMessageBox* NewErrorBox(const QString& text);
};

}  // namespace panel
