#include "panel/application.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <exception>
#include <iostream>

#include "portio/installed_backend.h"

namespace panel {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // The panel's font, and so every new font's face, is "MS Sans Serif", which
  // Linux lacks. Liberation Sans has Arial's narrow figures, close to it, so
  // texts fit where they were laid out (the clock's seconds among them).
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  // The task bar's name for both windows, whatever the program file is
  // called; on X11 it is also the class of their WM_CLASS.
  setApplicationName(QStringLiteral("lcdpanel"));
  // Lets the desktop match the windows to the installed entry and its icon.
  setDesktopFileName(QStringLiteral(LCDPANEL_APP_ID));
  // For the desktops that take a window's icon from the window itself.
  setWindowIcon(QIcon(QStringLiteral(":/icons/lcdpanel.svg")));
}

bool Application::notify(QObject* receiver, QEvent* event) {
  QString error;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    error = QString::fromLocal8Bit(e.what());
  } catch (...) {
    error = QStringLiteral("Unknown error.");
  }
  // The handler ended early; what it wrote is still one operation.
  portio::EndOfOperation();
  PrintError(error);
  ShowErrorBox(error);
  return false;
}

void Application::PrintError(const QString& text) {
  std::cerr << applicationName().toStdString() << ": " << text.toStdString() << std::endl;
}

void Application::ShowErrorBox(const QString& text) {
  const QPointer<QMessageBox> box = NewErrorBox(text);
  box->exec();
  delete box;
}

QMessageBox* Application::NewErrorBox(const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Critical, applicationDisplayName(), text,
                              QMessageBox::Ok, activeWindow());
  box->setTextFormat(Qt::PlainText);
  return box;
}

}  // namespace panel
