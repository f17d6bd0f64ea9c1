#include <QGuiApplication>
#include <QScreen>
#include <iostream>
#include <memory>

#include "emulator/dots_image.h"
#include "emulator/emulator_window.h"
#include "panel/application.h"
#include "panel/command_line.h"
#include "panel/end_of_run.h"
#include "panel/exit_codes.h"
#include "panel/signal_exit.h"
#include "panel/tform1.h"
#include "panel/write_fault_reports.h"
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
  return kExitRefused;
}

void CentreOnPrimaryScreen(QWidget& window) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen.center());
  window.move(frame.topLeft());
}

}  // namespace

int main(int argc, char* argv[]) {
  const CommandLine command = ParseCommandLine(argc, argv);
  if (const std::optional<int> exitCode = RunWithoutPanel(command, std::cout, std::cerr)) {
    return *exitCode;
  }
  Application app(argc, argv);

  std::unique_ptr<portio::PortSetup> port;
  try {
    PortChoice choice = ChoosePort(command);
    choice.options.encodeFrame = emulator::EncodeDotsPng;  // capture: frames, by Qt's PNG writer
    port = std::make_unique<portio::PortSetup>(choice.setting, choice.options);
  } catch (const portio::PortError& e) {
    return RefuseStart(QString::fromLocal8Bit(e.what()));
  }
  WriteFaultReports reports;
  EndOfRun endOfRun(port->Backend(), reports);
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
  return endOfRun.Finish();
}
