#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "emulator/dots_image.h"
#include "emulator/emulator_window.h"
#include "panel/application.h"
#include "panel/signal_exit.h"
#include "panel/tform1.h"
#include "portio/dlportio.h"
#include "portio/port_error.h"
#include "portio/port_setup.h"

namespace {

// A port that cannot be used stops the start: the message goes to stderr and,
// where a screen can show it, to a message box.
int RefuseStart(const QString& message) {
  Application::PrintError(message);
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    Application::ShowErrorBox(message);
  }
  return 1;
}

// A write lost after start is told at once on stderr; the box waits until the
// running operation has finished.
void ReportWriteFailure(const std::string& message) {
  const QString text = QString::fromStdString(message);
  Application::PrintError(text);
  QMetaObject::invokeMethod(
      qApp, [text] { Application::ShowErrorBox(text); }, Qt::QueuedConnection);
}

void CentreOnPrimaryScreen(QWidget& window) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen.center());
  window.move(frame.topLeft());
}

}  // namespace

int main(int argc, char* argv[]) {
  Application app(argc, argv);

  std::unique_ptr<portio::PortSetup> port;
  try {
    portio::PortOptions options;
    options.encodeFrame = emulator::EncodeDotsPng;  // capture: frames, through Qt's PNG writer
    port =
        std::make_unique<portio::PortSetup>(portio::PortSetup::SettingFromEnvironment(), options);
  } catch (const portio::PortError& e) {
    return RefuseStart(QString::fromLocal8Bit(e.what()));
  }
  const portio::ScopedPortBackend installed(port->Backend());
  portio::SetWriteFailureHandler(ReportWriteFailure);
  const SignalExit signalExit;

  {
    TForm1 Form1;
    CentreOnPrimaryScreen(Form1);
    Form1.show();
    std::unique_ptr<emulator::EmulatorWindow> emulatorWindow;
    if (const emulator::EmulatedDisplay* display = port->Emulator()) {
      emulatorWindow = std::make_unique<emulator::EmulatorWindow>(*display, port->NoPortFound());
      // Closing the panel ends the program, whether or not this window is open.
      emulatorWindow->setAttribute(Qt::WA_QuitOnClose, false);
      emulatorWindow->ShowBeside(Form1);
      // The panel keeps the front and the keyboard, with the focus on "init".
      Form1.raise();
      Form1.activateWindow();
    }
    QApplication::exec();
    Form1.hide();
  }  // FormDestroy: LinesOff is the last write of the run
  return 0;
}
