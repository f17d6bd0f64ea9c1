#include "panel/application.h"

#include <QMessageBox>
#include <exception>
#include <iostream>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  QString error;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    error = QString::fromLocal8Bit(e.what());
  } catch (...) {
    error = QStringLiteral("Unknown error.");
  }
  PrintError(error);
  ShowErrorBox(error);
  return false;
}

void Application::PrintError(const QString& text) {
  std::cerr << applicationName().toStdString() << ": " << text.toStdString() << std::endl;
}

void Application::ShowErrorBox(const QString& text) {
  QMessageBox::critical(activeWindow(), applicationDisplayName(), text);
}
