#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "display/picture_file.h"
#include "emulator/dots_image.h"
#include "emulator/emulator_window.h"
#include "panel/application.h"
#include "panel/command_line.h"
#include "panel/display_check.h"
#include "panel/end_of_run.h"
#include "panel/exit_codes.h"
#include "panel/file_descriptors.h"
#include "panel/output_paths.h"
#include "panel/panel_bus.h"
#include "panel/panel_model.h"
#include "panel/panel_operations.h"
#include "panel/replay_window.h"
#include "panel/run_without_panel.h"
#include "panel/script_reach.h"
#include "panel/script_run.h"
#include "panel/signal_exit.h"
#include "panel/tform1.h"
#include "panel/write_fault_reports.h"
#include "portio/port_error.h"
#include "portio/port_setting.h"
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
    run = std::make_unique<ReplayWindow>(command.replay, command.signalNames, command.outputs.zoom);
  } catch (const replay::ReplayError& e) {
    return RefuseStart(QString::fromLocal8Bit(e.what()), &signalExit);
  }
  CentreOnPrimaryScreen(run->Window());
  run->Window().show();
  run->Start();
  QApplication::exec();
  return run->ExitCode();
}

// Whatever went to stdout reached it. What is printed there (the help, the
// port list, a replay's log) is the run's result, so a full disk or a closed
// pipe fails the run with a line on stderr instead of ending it quietly.
bool StandardOutputWritten() {
  if (std::cout.flush() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  std::cerr << "lcdpanel: cannot write to standard output (a full disk, or a pipe whose reader "
               "quit): what was to be printed there is lost\n";
  return false;
}

// A replay's log is not its result, its pictures are: a reader that stops
// early (| head) ends the log, not the replay, which exits as its pictures
// went. A log that a file could not take is said on stderr.
int LogWritten(int exitCode) {
  if (std::cout.flush() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return exitCode;
  struct stat out {};
  const bool reader =
      ::fstat(STDOUT_FILENO, &out) == 0 && (S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode));
  if (!reader) {
    std::cerr << "lcdpanel: cannot write the replay's log to standard output (a full disk?): "
                 "it is incomplete\n";
  }
  return exitCode;
}

// The arguments the application object is made with: the run's own, and the
// offscreen platform where no window is to be shown, or none can be.
class QtArguments {
 public:
  QtArguments(int argc, char* argv[], bool offscreen) : pointers_(argv, argv + argc) {
    if (offscreen) {
      // Qt takes the last -platform it is given.
      pointers_.push_back(platformOption_.data());
      pointers_.push_back(offscreen_.data());
    }
    count_ = static_cast<int>(pointers_.size());
    pointers_.push_back(nullptr);
  }

  int& Count() { return count_; }
  char** Values() { return pointers_.data(); }

 private:
  std::string platformOption_ = "-platform";
  std::string offscreen_ = "offscreen";
  std::vector<char*> pointers_;
  int count_ = 0;
};

QtMessageHandler qtMessages = nullptr;

// Qt's own notes and warnings, such as an unset XDG_RUNTIME_DIR, say nothing
// a run without a window could act on, and a script reads stderr for our
// errors alone; what is critical or fatal still goes through.
void QuietNotesAndWarnings(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  qtMessages(type, context, message);
}

// Saves what the emulated display shows to path; false, with a message on
// stderr, when it could not.
bool SaveShownDots(const emulator::EmulatedDisplay& display, const std::string& path) {
  const std::string error = emulator::SaveDotsPng(display.Controller().Shown(), path);
  if (error.empty()) return true;
  Application::PrintError(QString::fromLocal8Bit(error));
  return false;
}

// --do: the operations on a panel model alone, with no window. A list run to
// its end keeps the display showing what it sent; an exit signal ends the run
// as closing the window does, with LinesOff last.
int RunScript(const CommandLine& command, portio::PortSetup& port,
              const std::optional<display::LoadedPicture>& picture, const SignalExit& signalExit) {
  WriteFaultReports reports(WriteFaultReports::ErrorBoxes::kNone);
  EndOfRun endOfRun(port.Backend(), reports);
  PanelModel model(PanelPort{port.Opened(), port.Emulator()});
  model.SetDither(command.dither);
  if (picture) model.SetPicture(*picture);
  // A text cut at the edge is told once a run, however many are.
  bool cutTold = false;
  QObject::connect(&model, &PanelModel::TextCut, [&cutTold](const QString& what) {
    if (std::exchange(cutTold, true)) return;
    Application::PrintError(
        QStringLiteral("%1 does not fit the 102 x 65 dots at its size and place: it is cut at "
                       "the edge")
            .arg(what));
  });
  // A play the wire could not keep at its rate says so once it ends.
  QObject::connect(&model, &PanelModel::PlaySwitched, [&model](bool playing) {
    const std::string shortfall = playing ? "" : model.PlayMeter().Shortfall(model.Port().opened);
    if (!shortfall.empty()) Application::PrintError(QString::fromStdString(shortfall));
  });
  ScriptRun script(model, command.operations, signalExit);
  script.Start();
  QApplication::exec();
  model.Stop();
  const bool saved =
      command.outputs.png.empty() || SaveShownDots(*port.Emulator(), command.outputs.png);
  const int exitCode = script.Completed() ? endOfRun.FinishKeepingLines() : endOfRun.Finish();
  return exitCode == kExitNormal && !saved ? kExitRefused : exitCode;
}

// What ends before Qt's application object exists: an output that cannot
// be written, what RunWithoutPanel does, and a process too short of file
// descriptors to run; nullopt when the run goes on.
std::optional<int> RunWithoutApplication(const CommandLine& command) {
  if (command.action == CommandLine::Action::kReplayHeadless ||
      command.action == CommandLine::Action::kDo) {
    if (const std::string refused = RefusedOutput(command); !refused.empty()) {
      std::cerr << "lcdpanel: " << refused << '\n';
      return kExitRefused;
    }
  }
  if (const std::optional<int> exitCode = RunWithoutPanel(command, std::cout, std::cerr)) {
    if (command.action == CommandLine::Action::kReplayHeadless) return LogWritten(*exitCode);
    return StandardOutputWritten() ? *exitCode : kExitRefused;
  }
  if (const std::string shortage = DescriptorShortage(); !shortage.empty()) {
    std::cerr << "lcdpanel: " << shortage << '\n';
    return kExitRefused;
  }
  return std::nullopt;
}

// What is found out about a start before Qt's application object exists; a
// refusal among it is told once that object can show it.
struct StartChecks {
  PortChoice choice;
  std::string badSetting;       // why the port setting cannot be used; empty if it can
  std::string unknownPlatform;  // why Qt has no platform to show a window on; empty if it has
  std::string missingDisplay;   // why no window can be shown; empty if one can or none is asked
  bool offscreen = false;       // no window is to be shown, or none can be
  // Where a window is to be shown: the platforms and display it would go to.
  std::optional<DisplayEnvironment> environment;
};

StartChecks CheckStart(const CommandLine& command) {
  StartChecks checks;
  checks.choice = ChoosePort(command);
  if (command.DrivesPort()) {
    try {
      portio::ParsePortSetting(checks.choice.setting, checks.choice.options.settingName);
    } catch (const portio::PortError& e) {
      checks.badSetting = e.what();
    }
  }
  if (command.ShowsWindow()) {
    const DisplayEnvironment& environment =
        checks.environment.emplace(DisplayEnvironment::OfProcess(
            command.qtPlatform, command.qtDisplay, command.qtPlatformPluginPath));
    checks.unknownPlatform = UnknownPlatform(environment);
    if (checks.unknownPlatform.empty()) checks.missingDisplay = MissingDisplay(environment);
  }
  checks.offscreen = !command.ShowsWindow() || !checks.missingDisplay.empty();
  return checks;
}

// A window was asked for where none can be shown: one line that says why and
// what runs without one.
int RefuseWithoutDisplay(const CommandLine& command, const std::string& missingDisplay) {
  Application::PrintError(
      QStringLiteral("no display to show the %1 on (%2). Without a display, use --do, "
                     "--replay FILE --png OUT or --list-ports.")
          .arg(command.action == CommandLine::Action::kReplayWindow ? QStringLiteral("replay")
                                                                    : QStringLiteral("panel"),
               QString::fromLocal8Bit(missingDisplay)));
  return kExitRefused;
}

// The panel window, shown with the emulated display's window beside it when
// the port is one, and offered to scripts, until it is closed or an
// exit signal ends the loop.
int RunPanel(const CommandLine& command, portio::PortSetup& port,
             const std::optional<display::LoadedPicture>& picture, const SignalExit& signalExit) {
  WriteFaultReports reports;
  EndOfRun endOfRun(port.Backend(), reports);
  {
    TForm1 Form1(PanelPort{port.Opened(), port.Emulator()});
    Form1.Model().SetDither(command.dither);
    if (picture) Form1.Model().SetPicture(*picture);
    CentreOnPrimaryScreen(Form1);
    Form1.show();
    std::unique_ptr<emulator::EmulatorWindow> emulatorWindow;
    if (const emulator::EmulatedDisplay* display = port.Emulator()) {
      emulatorWindow = std::make_unique<emulator::EmulatorWindow>(*display, port.NoPortFound());
      // Closing the panel ends the program, whether or not this window is open.
      emulatorWindow->setAttribute(Qt::WA_QuitOnClose, false);
      emulatorWindow->ShowBeside(Form1);
      // The panel keeps the front and the keyboard, with the focus on "init".
      Form1.raise();
      Form1.activateWindow();
    }
    PanelBus bus(Form1.Model(), [&signalExit] { return signalExit.Received(); });
    ScriptReach reach(bus, &Application::PrintError);
    reach.Open(QDBusConnection::sessionBus());
    QApplication::exec();
    Form1.hide();
  }  // FormDestroy: LinesOff is the last write of the run
  return endOfRun.Finish();
}

// Opens the port and runs the script or the panel on it.
int RunOnPort(const CommandLine& command, const PortChoice& choice,
              const std::optional<display::LoadedPicture>& picture, const SignalExit& signalExit) {
  // A signal that came while the picture loaded ends the run before any
  // record is touched.
  if (signalExit.Received()) return kExitNormal;
  std::unique_ptr<portio::PortSetup> port;
  try {
    portio::PortOptions options = choice.options;
    options.encodeFrame = emulator::EncodeDotsPng;  // what capture: writes frames with
    options.outputs = WholeFileOutputs(command.outputs);
    port = std::make_unique<portio::PortSetup>(choice.setting, options);
  } catch (const portio::PortError& e) {
    return RefuseStart(QString::fromLocal8Bit(e.what()), &signalExit);
  }
  // A signal that came before the port was open ends the run with nothing written.
  if (signalExit.Received()) return kExitNormal;
  if (command.action == CommandLine::Action::kDo) {
    return RunScript(command, *port, picture, signalExit);
  }
  return RunPanel(command, *port, picture, signalExit);
}

// The run once the application object exists: the refusals found before, the
// picture, then the replay's window, or the run on the port.
int RunApplication(const CommandLine& command, const StartChecks& checks) {
  std::unique_ptr<SignalExit> signalExit;
  try {
    signalExit = std::make_unique<SignalExit>();
  } catch (const std::system_error& e) {
    return RefuseStart(QString::fromLocal8Bit(e.what()), nullptr);
  }
  if (!checks.badSetting.empty()) {
    return RefuseStart(QString::fromLocal8Bit(checks.badSetting), signalExit.get());
  }

  // A picture that cannot be used is refused as a port setting is, before
  // any port is open.
  std::optional<display::LoadedPicture> picture;
  if (command.picture) {
    picture =
        display::LoadPictureFile(*command.picture, command.dither, signalExit->ReadableOnSignal());
    // A signal that ended the wait for a FIFO's data ends the run.
    if (signalExit->Received()) return kExitNormal;
    if (!picture->error.isEmpty()) return RefuseStart(picture->error, signalExit.get());
  }
  // So is a word that cannot run here, such as a font that is not installed.
  if (const std::string refused = RefusalBeforeRun(command.operations); !refused.empty()) {
    return RefuseStart(QString::fromStdString(refused), signalExit.get());
  }
  if (!checks.missingDisplay.empty()) return RefuseWithoutDisplay(command, checks.missingDisplay);
  if (command.action == CommandLine::Action::kReplayWindow) {
    return ReplayInWindow(command, *signalExit);
  }

  return RunOnPort(command, checks.choice, picture, *signalExit);
}

int Run(int argc, char* argv[]) {
  HoldExitSignals();
  const CommandLine command = ParseCommandLine(argc, argv);
  if (!command.DrivesPort() && command.action != CommandLine::Action::kReplayWindow) {
    LetExitSignalsThrough();
  }
  // --send's own bus connection speaks through Qt too; its stderr carries
  // our lines alone, as a run without a window does.
  if (command.action == CommandLine::Action::kSend) {
    qtMessages = qInstallMessageHandler(QuietNotesAndWarnings);
  }
  if (const std::optional<int> exitCode = RunWithoutApplication(command)) return *exitCode;
  // Qt's image readers tell what they find wrong in a picture file as
  // warnings ("Corrupt JPEG data: ..."), ahead of the one line that refuses
  // it with its cause; QT_LOGGING_RULES still brings them back.
  QLoggingCategory::setFilterRules(
      QStringLiteral("qt.gui.imageio*.warning=false\nqt.svg*.warning=false"));
  // What can be refused without a display is refused first; Qt's application
  // object is made only where it can show what is asked of it, and without a
  // display only offscreen, to check the picture and say there is none.
  const StartChecks checks = CheckStart(command);
  // Qt's application object would abort without a platform plugin: no
  // object, no box, the one line.
  if (!checks.unknownPlatform.empty()) {
    std::cerr << "lcdpanel: " << checks.unknownPlatform << ". Name one that it has.\n";
    return kExitRefused;
  }
  if (checks.offscreen) qtMessages = qInstallMessageHandler(QuietNotesAndWarnings);
  QtArguments arguments(argc, argv, checks.offscreen);
  Application app(arguments.Count(), arguments.Values());
  // Only a run that shows a window keeps the platform it asked for.
  if (QGuiApplication::platformName() == QLatin1String("vnc") && checks.environment) {
    Application::PrintError(QString::fromStdString(VncExposure(VncPort(*checks.environment))));
  }
  return RunApplication(command, checks);
}

}  // namespace
}  // namespace panel

int main(int argc, char* argv[]) { return panel::Run(argc, argv); }
