#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "display/picture_file.h"
#include "emulator/dots_image.h"
#include "emulator/emulator_window.h"
#include "panel/application.h"
#include "panel/command_line.h"
#include "panel/end_of_run.h"
#include "panel/exit_codes.h"
#include "panel/file_descriptors.h"
#include "panel/replay_window.h"
#include "panel/signal_exit.h"
#include "panel/tform1.h"
#include "panel/write_fault_reports.h"
#include "portio/port_error.h"
#include "portio/port_setup.h"
#include "replay/replay_error.h"

namespace panel {
namespace {

// A port or a resource of the program that cannot be used stops the start: the
// message goes to stderr and, where a screen can show it, to a message box,
// unless an exit signal has already asked the program to end.
int RefuseStart(const QString& message, const SignalExit* signalExit) {
  Application::PrintError(message);
  const bool signalled = signalExit != nullptr && signalExit->Received();
  if (QGuiApplication::platformName() != QLatin1String("offscreen") && !signalled) {
    // Shown from inside the event loop, so that an exit signal, which ends
    // the loop, closes the box too.
    QTimer::singleShot(0, qApp, [message] {
      Application::ShowErrorBox(message);
      QCoreApplication::quit();
    });
    QApplication::exec();
  }
  return kExitRefused;
}

void CentreOnPrimaryScreen(QWidget& window) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen.center());
  window.move(frame.topLeft());
}

// --replay FILE: the emulated display's window alone; no port is opened.
int ReplayInWindow(const CommandLine& command, const SignalExit& signalExit) {
  std::unique_ptr<ReplayWindow> run;
  try {
    run = std::make_unique<ReplayWindow>(command.replay, command.signalNames);
  } catch (const replay::ReplayError& e) {
    return RefuseStart(QString::fromLocal8Bit(e.what()), &signalExit);
  }
  CentreOnPrimaryScreen(run->Window());
  run->Window().show();
  run->Start();
  QApplication::exec();
  return run->ExitCode();
}

int Run(int argc, char* argv[]) {
  HoldExitSignals();
  const CommandLine command = ParseCommandLine(argc, argv);
  if (command.action != CommandLine::Action::kRunPanel &&
      command.action != CommandLine::Action::kReplayWindow) {
    LetExitSignalsThrough();
  }
  if (const std::optional<int> exitCode = RunWithoutPanel(command, std::cout, std::cerr)) {
    return *exitCode;
  }
  if (const std::string shortage = DescriptorShortage(); !shortage.empty()) {
    std::cerr << "lcdpanel: " << shortage << '\n';
    return kExitRefused;
  }
  Application app(argc, argv);

  std::unique_ptr<SignalExit> signalExit;
  try {
    signalExit = std::make_unique<SignalExit>();
  } catch (const std::system_error& e) {
    return RefuseStart(QString::fromLocal8Bit(e.what()), nullptr);
  }
  if (command.action == CommandLine::Action::kReplayWindow) {
    return ReplayInWindow(command, *signalExit);
  }

  // A picture that cannot be used is refused as a port setting is, before
  // any port is open.
  std::optional<display::LoadedPicture> picture;
  if (command.picture) {
    picture = display::LoadPanelPicture(*command.picture, command.dither);
    if (!picture->error.isEmpty()) return RefuseStart(picture->error, signalExit.get());
  }

  std::unique_ptr<portio::PortSetup> port;
  try {
    PortChoice choice = ChoosePort(command);
    choice.options.encodeFrame = emulator::EncodeDotsPng;  // what capture: writes frames with
    port = std::make_unique<portio::PortSetup>(choice.setting, choice.options);
  } catch (const portio::PortError& e) {
    return RefuseStart(QString::fromLocal8Bit(e.what()), signalExit.get());
  }
  // A signal that came before the port was open ends the run with nothing written.
  if (signalExit->Received()) return kExitNormal;
  WriteFaultReports reports;
  EndOfRun endOfRun(port->Backend(), reports);

  {
    TForm1 Form1;
    Form1.Image1->SetDither(command.dither);
    if (picture) Form1.Image1->SetPicture(picture->picture);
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

}  // namespace
}  // namespace panel

int main(int argc, char* argv[]) { return panel::Run(argc, argv); }
