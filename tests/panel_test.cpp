#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "display/display_operations.h"
#include "display/picture_file.h"
#include "display/picture_transfer.h"
#include "display/text_picture.h"
#include "link/link.h"
#include "panel/operation_words.h"
#include "panel/panel_bus.h"
#include "panel/panel_operations.h"
#include "panel/text_dialog.h"
#include "panel/tform1.h"
#include "portio/installed_backend.h"
#include "tests/support/recording_backend.h"
#include "tests/support/wire_decoder.h"

namespace {

using display::BuiltinPicture;
using test_support::Command;
using test_support::DecodeChecked;
using test_support::LinkEvent;
using test_support::Off;
using test_support::Reset;
using ::testing::ElementsAre;

// Records writes and, at the first one, whether the clock was still running.
class ProbeBackend final : public portio::PortBackend {
 public:
  void Write(std::uint16_t port, std::uint8_t value) override {
    if (writes.empty() && onFirstWrite) onFirstWrite();
    writes.push_back({port, value});
  }
  std::vector<test_support::PortWrite> writes;
  std::function<void()> onFirstWrite;
};

// What an operation sends, as recorded from the operation itself.
std::vector<LinkEvent> EventsOf(const std::function<void()>& operation) {
  test_support::RecordingBackend recorder;
  return test_support::Record(recorder, operation);
}

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  ProbeBackend probe;
  portio::ScopedPortBackend installed{probe};
  std::unique_ptr<TForm1> form;
};

TEST_F(PanelTest, StartsQuietAndWritesOnlyLinesOffWhenClosed) {
  EXPECT_TRUE(probe.writes.empty());
  EXPECT_EQ(form->Label1()->text(), "Label1");
  EXPECT_EQ(form->Label2()->text(), "Label2");
  EXPECT_EQ(form->Label3()->text(), "Label3");
  EXPECT_EQ(form->Label4()->text(), "Label4");
  EXPECT_EQ(form->TrackBar1()->value(), 8);
  EXPECT_EQ(form->TrackBar2()->value(), 128);
  EXPECT_EQ(form->TrackBar3()->value(), 16);
  EXPECT_EQ(form->TrackBar4()->value(), 4);
  EXPECT_FALSE(form->Timer1()->isActive());
  EXPECT_EQ(form->Timer1()->interval(), 500);
  EXPECT_EQ(QApplication::focusWidget(), form->Button3());
  EXPECT_EQ(form->windowTitle(), "Form1");
  EXPECT_EQ(form->size(), QSize(458, 164));

  form->close();
  form.reset();
  EXPECT_THAT(probe.writes, ElementsAre(test_support::PortWrite{0x378, 0x00}));
}

TEST_F(PanelTest, EachButtonSendsItsOperationAndOnlyInitAndClsStopTheClock) {
  const struct {
    QPushButton* button;
    std::vector<LinkEvent> events;
    bool stopsClock;
  } cases[] = {
      {form->Button3(), EventsOf(InitDisplay), true},
      {form->Button1(), EventsOf(ClearDisplay), true},
      {form->Button4(), EventsOf(FillDisplay), false},
      {form->Button8(), EventsOf(FillRamp), false},
      {form->Button2(), {Reset()}, false},
      {form->Button7(), {Off()}, false},
      {form->Button5(), EventsOf([] { SendPicture(BuiltinPicture()); }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button->text().toStdString());
    probe.writes.clear();
    form->Timer1()->start();
    bool runningAtFirstWrite = true;
    probe.onFirstWrite = [&] { runningAtFirstWrite = form->Timer1()->isActive(); };
    Click(c.button);
    EXPECT_EQ(DecodeChecked(probe.writes), c.events);
    EXPECT_EQ(runningAtFirstWrite, !c.stopsClock);
    EXPECT_EQ(form->Timer1()->isActive(), !c.stopsClock);
  }
}

TEST_F(PanelTest, TimeStartsTheClockOnceAndDoesNotRestartItsPeriod) {
  Click(form->Button6());
  ASSERT_TRUE(form->Timer1()->isActive());
  const int running = form->Timer1()->timerId();
  Click(form->Button6());
  EXPECT_EQ(form->Timer1()->timerId(), running);
  EXPECT_TRUE(probe.writes.empty());
}

TEST_F(PanelTest, ClockTicksDrawTheTimeAndSendTheFrameWhichDrawThenSends) {
  Click(form->Button6());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !probe.writes.empty(); }, 5000));
  form->Timer1()->stop();
  const auto tick = DecodeChecked(probe.writes);
  ASSERT_EQ(tick.size(), 2U + 816U);
  EXPECT_EQ(tick[0], Command(0x40));
  EXPECT_EQ(tick[1], Command(0x80));
  const QImage withClock = form->Model().Picture();
  EXPECT_NE(withClock, BuiltinPicture());

  probe.writes.clear();
  Click(form->Button5());
  test_support::RecordingBackend expected;
  {
    const portio::ScopedPortBackend installed(expected);
    SendPicture(withClock);
  }
  EXPECT_EQ(probe.writes, expected.writes);
}

TEST_F(PanelTest, SliderStepsRewriteAllLabelsAndSendAllFourPositions) {
  form->TrackBar2()->setFocus();
  QTest::keyClick(form->TrackBar2(), Qt::Key_Right);
  EXPECT_EQ(form->Label1()->text(), "HV-gen 8");
  EXPECT_EQ(form->Label2()->text(), "Vop 129");
  EXPECT_EQ(form->Label3()->text(), "Bias 16");
  EXPECT_EQ(form->Label4()->text(), "Temp 4");
  EXPECT_THAT(DecodeChecked(probe.writes),
              ElementsAre(Command(0x21), Command(8), Command(129), Command(16), Command(4),
                          Command(0x20), Command(0x0C)));

  probe.writes.clear();
  const int narrow = form->Label1()->width();
  form->TrackBar1()->setFocus();
  QTest::keyClick(form->TrackBar1(), Qt::Key_PageUp);  // a page is two steps
  QTest::keyClick(form->TrackBar1(), Qt::Key_Right);
  EXPECT_EQ(form->Label1()->text(), "HV-gen 11");
  EXPECT_EQ(form->Label1()->x(), 402);
  EXPECT_GT(form->Label1()->width(), narrow);
  EXPECT_GE(form->Label1()->width(), form->Label1()->sizeHint().width());
  const auto events = DecodeChecked(probe.writes);
  ASSERT_EQ(events.size(), 14U);
  EXPECT_EQ(events[1], Command(10));
  EXPECT_EQ(events[8], Command(11));
  EXPECT_EQ(events[9], Command(129));
}

// Where a slider's thumb is drawn, in the slider's own pixels.
QRect ThumbOf(const QSlider* slider) {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.singleStep = slider->singleStep();
  option.pageStep = slider->pageStep();
  option.tickPosition = slider->tickPosition();
  option.tickInterval = slider->tickInterval();
  option.subControls = QStyle::SC_All;
  return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                         slider);
}

void Wheel(QSlider* slider, int notches) {
  const QPointF at = QRectF(slider->rect()).center();
  QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(slider, &event);
}

// Reports that leave the position where it was run the handler as any other
// report does: at the ends of the range, a press on the thumb, the end of a
// drag. Every run rewrites the labels and sends all four positions.
TEST_F(PanelTest, SliderReportsThatLeaveThePositionSendAllTheSame) {
  using Gesture = std::function<void(QSlider*)>;
  auto key = [](Qt::Key k) { return [k](QSlider* s) { QTest::keyClick(s, k); }; };
  const Gesture pressThumb = [](QSlider* s) {
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, ThumbOf(s).center());
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, ThumbOf(s).center());
  };
  // Drags the thumb two values to the right and lets it go there.
  const Gesture dragTwoRight = [](QSlider* s) {
    const QPoint from = ThumbOf(s).center();
    const int perValue = (s->width() - ThumbOf(s).width()) / (s->maximum() - s->minimum());
    const QPoint to = from + QPoint(2 * perValue, 0);
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(s, to);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, to);
  };
  const struct {
    const char* what;
    QSlider* slider;
    int from;
    Gesture gesture;
    std::vector<int> positionsSent;  // the reporting slider's position in each run
  } cases[] = {
      {"Left at the minimum", form->TrackBar1(), 8, key(Qt::Key_Left), {8}},
      {"Home at the minimum", form->TrackBar2(), 128, key(Qt::Key_Home), {128}},
      {"PageDown at the minimum", form->TrackBar3(), 16, key(Qt::Key_PageDown), {16}},
      {"Right at the maximum", form->TrackBar4(), 7, key(Qt::Key_Right), {7}},
      {"End at the maximum", form->TrackBar2(), 255, key(Qt::Key_End), {255}},
      {"wheel up at the maximum", form->TrackBar2(), 255, [](QSlider* s) { Wheel(s, 1); }, {255}},
      {"wheel down at the minimum", form->TrackBar3(), 16, [](QSlider* s) { Wheel(s, -1); }, {16}},
      {"press and release on the thumb", form->TrackBar1(), 9, pressThumb, {9}},
      {"a drag ending on the value it reached", form->TrackBar3(), 18, dragTwoRight, {20, 20}},
      {"Right in the range", form->TrackBar4(), 5, key(Qt::Key_Right), {6}},
      {"a move made without an action, as assistive tools make it",
       form->TrackBar2(),
       200,
       [](QSlider* s) { s->setValue(201); },
       {201}},
  };
  const QSlider* sliders[] = {form->TrackBar1(), form->TrackBar2(), form->TrackBar3(),
                              form->TrackBar4()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.slider->setValue(c.from);
    c.slider->setFocus();
    probe.writes.clear();
    c.gesture(c.slider);

    std::vector<LinkEvent> expected;
    for (const int position : c.positionsSent) {
      expected.push_back(Command(0x21));
      for (const QSlider* s : sliders) {
        expected.push_back(
            Command(static_cast<std::uint8_t>(s == c.slider ? position : s->value())));
      }
      for (const std::uint8_t command : {0x20, 0x0C}) expected.push_back(Command(command));
    }
    EXPECT_EQ(DecodeChecked(probe.writes), expected);
    EXPECT_EQ(c.slider->value(), c.positionsSent.back());
    EXPECT_EQ(form->Label1()->text().toStdString(),
              "HV-gen " + std::to_string(sliders[0]->value()));
    EXPECT_EQ(form->Label2()->text().toStdString(), "Vop " + std::to_string(sliders[1]->value()));
    EXPECT_EQ(form->Label3()->text().toStdString(), "Bias " + std::to_string(sliders[2]->value()));
    EXPECT_EQ(form->Label4()->text().toStdString(), "Temp " + std::to_string(sliders[3]->value()));
  }
}

// Runs the words of list on the window's model, as --do and the bus do.
void RunWords(TForm1& form, const std::string& list) {
  const panel::ParsedOperations parsed = panel::ParseOperations(list, panel::ListFor::kScript);
  ASSERT_EQ(parsed.error, "") << list;
  for (const panel::OperationWord& word : parsed.words) panel::RunOperation(word, form.Model());
}

TEST_F(PanelTest, OperationWordsDoWhatTheirControlsDoAndShowIt) {
  const auto parameters = [](std::uint8_t hvGen, std::uint8_t vop, std::uint8_t bias,
                             std::uint8_t temp) {
    return std::vector<LinkEvent>{Command(0x21), Command(hvGen), Command(vop), Command(bias),
                                  Command(temp), Command(0x20),  Command(0x0C)};
  };
  // A fresh panel's slider already there: the labels are written and the
  // parameters sent all the same.
  RunWords(*form, "vop=128");
  EXPECT_EQ(DecodeChecked(probe.writes), parameters(8, 128, 16, 4));
  EXPECT_EQ(form->Label2()->text(), "Vop 128");
  const struct {
    const char* word;
    std::vector<LinkEvent> events;
    bool clockRuns;
  } cases[] = {
      {"time", {}, true},
      {"init", EventsOf(InitDisplay), false},
      {"cls", EventsOf(ClearDisplay), false},
      {"fill", EventsOf(FillDisplay), false},
      {"fill102", EventsOf(FillRamp), false},
      {"draw", EventsOf([] { SendPicture(BuiltinPicture()); }), false},
      {"reset", {Reset()}, false},
      {"off", {Off()}, false},
      {"vop=200", parameters(8, 200, 16, 4), false},
      {"hv-gen=11", parameters(11, 200, 16, 4), false},
      {"hv-gen=11", parameters(11, 200, 16, 4), false},  // already there: sent again
      {"pause=10ms", {}, false},
      {"inverse", {Command(0x20), Command(0x0D)}, false},
      {"blank", {Command(0x20), Command(0x08)}, false},
      {"all-on", {Command(0x20), Command(0x09)}, false},
      {"normal", {Command(0x20), Command(0x0C)}, false},
      {"pattern=hlines", EventsOf([] { SendPattern(display::Pattern::kHlines); }), false},
      {"font=DejaVu Sans", {}, false},
      {"size=12", {}, false},
  };
  for (const auto& c : cases) {
    probe.writes.clear();
    RunWords(*form, c.word);
    EXPECT_EQ(DecodeChecked(probe.writes), c.events) << c.word;
    EXPECT_EQ(form->Timer1()->isActive(), c.clockRuns) << c.word;
  }
  EXPECT_EQ(form->TrackBar1()->value(), 11);
  EXPECT_EQ(form->TrackBar2()->value(), 200);
  EXPECT_EQ(form->Label1()->text(), "HV-gen 11");
  EXPECT_EQ(form->Label2()->text(), "Vop 200");
  EXPECT_EQ(form->Label4()->text(), "Temp 4");
}

// What SendPicture sends for picture.
std::vector<test_support::PortWrite> PictureWrites(const QImage& picture) {
  test_support::RecordingBackend expected;
  const portio::ScopedPortBackend installed(expected);
  SendPicture(picture);
  return expected.writes;
}

// A text is sent as "Draw" sends a picture, drawn in the settings of its own
// list, which start afresh with every list; the panel picture stays.
TEST_F(PanelTest, TextsAreSentAsPicturesInTheSettingsOfTheirOwnList) {
  form->Timer1()->start();
  using Sent = std::pair<QString, display::TextStyle>;  // a text and how it is drawn
  const display::TextStyle sans{.family = QStringLiteral("DejaVu Sans"), .size = 14};
  const struct {
    const char* list;
    std::vector<Sent> sent;
  } cases[] = {
      {"text=Hi", {{QStringLiteral("Hi"), {}}}},
      {R"(x=6,y=9,size=16,text="a, b\nc")",
       {{QStringLiteral("a, b\nc"), {.size = 16, .x = 6, .y = 9}}}},
      // The list before set x, y and size; this one starts from the defaults.
      {"text=Hi", {{QStringLiteral("Hi"), {}}}},
      {"font=DejaVu Sans,size=14,text=Hg,font=builtin,text=Hg",
       {{QStringLiteral("Hg"), sans}, {QStringLiteral("Hg"), {.size = 14}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    probe.writes.clear();
    ASSERT_FALSE(panel::DoOperations(form->Model(), QString::fromUtf8(c.list)));
    std::vector<test_support::PortWrite> expected;
    for (const auto& [text, style] : c.sent) {
      const std::vector<test_support::PortWrite> writes =
          PictureWrites(display::DrawText(text, style).picture);
      expected.insert(expected.end(), writes.begin(), writes.end());
    }
    EXPECT_EQ(probe.writes, expected);
    EXPECT_EQ(form->Model().Picture(), BuiltinPicture());
  }
  EXPECT_TRUE(form->Timer1()->isActive());
}

TEST_F(PanelTest, AMissingFontOrABadNameIsRefusedBeforeAnythingIsSent) {
  const struct {
    const char* list;
    const char* error;
  } cases[] = {
      {"init,font=No Such Font 4711,text=a",
       "'font=No Such Font 4711' names no installed font: Qt would draw '"},
      {"init,pattern=stripes", "pattern=NAME takes checker"},
      {"init,size=0,text=a", "the text size goes from 1 to 65"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const std::optional<panel::BusError> refused = panel::DoOperations(form->Model(), c.list);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->name, "org.lcdpanel.lcdpanel.Error.UsageError");
    EXPECT_THAT(refused->message.toStdString(), ::testing::HasSubstr(c.error));
    EXPECT_TRUE(probe.writes.empty());
  }
}

TEST_F(PanelTest, ATextCutAtTheEdgeIsTold) {
  QStringList told;
  QObject::connect(&form->Model(), &panel::PanelModel::TextCut,
                   [&told](const QString& what) { told << what; });
  RunWords(*form, "text=fits");
  EXPECT_TRUE(told.isEmpty());
  RunWords(*form, "x=90,text=too long");
  EXPECT_EQ(told, QStringList{QStringLiteral("text='too long'")});
}

// The entries of a menu by their text, submenus by their title.
QAction* Entry(const QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

// The context menu follows the table: the modes in a submenu, each pattern
// name an entry of another, "Text…" a dialog; each entry sends its word and
// says so in its tooltip.
TEST_F(PanelTest, TheContextMenuSendsTheWordsOfTheTableAndSaysWhatEachSends) {
  EXPECT_EQ(form->contextMenuPolicy(), Qt::CustomContextMenu);
  const QMenu& menu = *form->Menu();
  EXPECT_EQ(menu.accessibleName(), "Operations");
  QAction* modes = Entry(menu, QStringLiteral("Display mode"));
  QAction* patterns = Entry(menu, QStringLiteral("Pattern"));
  QAction* text = Entry(menu, QStringLiteral("Text…"));
  ASSERT_TRUE(modes && modes->menu() && patterns && patterns->menu() && text);
  EXPECT_EQ(modes->menu()->accessibleName(), "Display mode");
  EXPECT_THAT(text->toolTip().toStdString(), ::testing::StartsWith("text=STRING: draws"));

  const struct {
    QMenu* menu;
    const char* entry;
    std::vector<LinkEvent> events;
    const char* tip;
  } cases[] = {
      {modes->menu(), "Normal", {Command(0x20), Command(0x0C)}, "normal: sends 0x20, 0x0C"},
      {modes->menu(), "Inverse", {Command(0x20), Command(0x0D)}, "inverse: sends 0x20, 0x0D"},
      {modes->menu(), "Blank", {Command(0x20), Command(0x08)}, "blank: sends 0x20, 0x08"},
      {modes->menu(), "All dots on", {Command(0x20), Command(0x09)}, "all-on: sends 0x20, 0x09"},
      {patterns->menu(), "checker", EventsOf([] { SendPattern(display::Pattern::kChecker); }),
       "pattern=checker: writes a test pattern"},
      {patterns->menu(), "gradient", EventsOf([] { SendPattern(display::Pattern::kGradient); }),
       "pattern=gradient: writes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    QAction* entry = Entry(*c.menu, QString::fromUtf8(c.entry));
    ASSERT_NE(entry, nullptr);
    EXPECT_THAT(entry->toolTip().toStdString(), ::testing::StartsWith(c.tip));
    probe.writes.clear();
    entry->trigger();
    EXPECT_EQ(DecodeChecked(probe.writes), c.events);
  }
  EXPECT_EQ(patterns->menu()->actions().size(), 6);
  // "Play animation" plays until "Stop": the built-in picture, one frame.
  QAction* play = Entry(menu, QStringLiteral("Play animation"));
  QAction* stop = Entry(menu, QStringLiteral("Stop"));
  ASSERT_TRUE(play && stop);
  EXPECT_THAT(play->toolTip().toStdString(), ::testing::StartsWith("play=loop: sends"));
  probe.writes.clear();
  play->trigger();
  EXPECT_TRUE(form->Model().Playing());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Model().PlayMeter().Frames() >= 1; }, 5000));
  stop->trigger();
  const std::vector<LinkEvent> frame = EventsOf([&] { SendPicture(form->Model().Picture()); });
  const std::vector<LinkEvent> played = DecodeChecked(probe.writes);
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played.size() % frame.size(), 0U) << "whole frames only";
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), played.begin()));
  EXPECT_FALSE(form->Model().Playing());
  // The window's controls tell what they send too.
  EXPECT_THAT(form->Button4()->toolTip().toStdString(), ::testing::StartsWith("fill: fills"));
  EXPECT_THAT(form->TrackBar2()->accessibleDescription().toStdString(),
              ::testing::StartsWith("vop=N: moves"));
}

TEST_F(PanelTest, TheTextDialogSendsItsTextInItsFaceAndSize) {
  QAction* text = Entry(*form->Menu(), QStringLiteral("Text…"));
  ASSERT_NE(text, nullptr);
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<panel::TextDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no text dialog opened";
    const Ui::TextDialog& controls = dialog->Controls();
    EXPECT_EQ(controls.FaceBox->itemText(0), "Built-in pixel font (6 x 8)");
    controls.TextEdit->setPlainText(QStringLiteral("Hello, you\nthere"));
    controls.FaceBox->setCurrentIndex(controls.FaceBox->findText(QStringLiteral("DejaVu Sans")));
    controls.SizeBox->setValue(13);
    dialog->accept();
    answered = true;
  });
  text->trigger();
  ASSERT_TRUE(answered);
  EXPECT_EQ(probe.writes,
            PictureWrites(display::DrawText(QStringLiteral("Hello, you\nthere"),
                                            {.family = QStringLiteral("DejaVu Sans"), .size = 13})
                              .picture));
  EXPECT_EQ(form->Model().Picture(), BuiltinPicture());
}

// Every operation's control is in the window, a slider's range is the word's,
// and every button and slider of the window belongs to an operation.
TEST_F(PanelTest, TheWindowsControlsAreThoseOfTheOperations) {
  std::vector<QString> named;
  for (const panel::Operation& operation : panel::Operations()) {
    if (operation.control.empty()) continue;
    const QString name = QString::fromLatin1(operation.control);
    named.push_back(name);
    auto* control = form->findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name.toStdString();
    if (auto* slider = qobject_cast<QSlider*>(control)) {
      EXPECT_EQ(operation.value, panel::ValueKind::kNumber);
      EXPECT_EQ(slider->minimum(), operation.range.minimum) << name.toStdString();
      EXPECT_EQ(slider->maximum(), operation.range.maximum) << name.toStdString();
      EXPECT_EQ(slider->value(), operation.range.minimum) << name.toStdString();
    } else {
      EXPECT_EQ(operation.value, panel::ValueKind::kNone) << name.toStdString();
      EXPECT_NE(qobject_cast<QPushButton*>(control), nullptr) << name.toStdString();
    }
  }
  for (const QAbstractButton* control : form->findChildren<QAbstractButton*>()) {
    EXPECT_THAT(named, ::testing::Contains(control->objectName()));
  }
  for (const QSlider* control : form->findChildren<QSlider*>()) {
    EXPECT_THAT(named, ::testing::Contains(control->objectName()));
  }
  EXPECT_EQ(form->findChild<QTimer*>(QStringLiteral("Timer1")), form->Timer1());
}

// Assistive technology reads every control by its name; the buttons say what
// they send, as their tooltips do, and the sliders give their values, while
// the labels keep their stored captions until the first move.
TEST_F(PanelTest, EveryControlHasAnAccessibleNameTheButtonsWhatTheySendTheSlidersTheirValues) {
  const auto text = [](QWidget* widget, QAccessible::Text kind) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(kind) : QStringLiteral("(none)");
  };
  int controls = 0;
  for (QWidget* control : form->findChildren<QWidget*>()) {
    ++controls;
    EXPECT_FALSE(text(control, QAccessible::Name).isEmpty()) << control->objectName().toStdString();
  }
  EXPECT_GE(controls, 17);
  for (const panel::Operation& operation : panel::Operations()) {
    if (operation.control.empty()) continue;
    auto* button = form->findChild<QPushButton*>(QString::fromLatin1(operation.control));
    if (button == nullptr) continue;
    const QString description = text(button, QAccessible::Description);
    EXPECT_EQ(description, button->toolTip());
    const std::string_view sends = operation.help;
    EXPECT_TRUE(description.contains(QString::fromUtf8(sends.data(), qsizetype(sends.size()))))
        << description.toStdString();
  }
  EXPECT_THAT(text(form->Button3(), QAccessible::Description).toStdString(),
              ::testing::StartsWith("init: resets and initialises the controller"));
  const QString picture = text(form->Image1(), QAccessible::Description);
  EXPECT_EQ(text(form->Image1(), QAccessible::Name), "Picture");
  EXPECT_TRUE(picture.contains("Draw sends") && picture.contains("Drop a picture file"))
      << picture.toStdString();

  const struct {
    panel::TrackBar* slider;
    QLabel* label;
    const char* name;
  } sliders[] = {{form->TrackBar1(), form->Label1(), "HV-gen"},
                 {form->TrackBar2(), form->Label2(), "Vop"},
                 {form->TrackBar3(), form->Label3(), "Bias"},
                 {form->TrackBar4(), form->Label4(), "Temp"}};
  const auto value = [](QWidget* slider) {
    QAccessibleValueInterface* shown =
        QAccessible::queryAccessibleInterface(slider)->valueInterface();
    return shown != nullptr ? shown->currentValue().toInt() : -1;
  };
  for (const auto& s : sliders) {
    EXPECT_EQ(text(s.slider, QAccessible::Name), s.name);
    EXPECT_TRUE(text(s.slider, QAccessible::Description)
                    .endsWith(QStringLiteral("%1 from %2 to %3.")
                                  .arg(s.name)
                                  .arg(s.slider->minimum())
                                  .arg(s.slider->maximum())));
    EXPECT_EQ(value(s.slider), s.slider->minimum());
    EXPECT_EQ(s.label->text(), s.label->objectName()) << "the stored caption until a move";
  }
  form->TrackBar2()->setFocus();
  QTest::keyClick(form->TrackBar2(), Qt::Key_Up);
  EXPECT_EQ(value(form->TrackBar2()), form->TrackBar2()->minimum() + 1);
  EXPECT_EQ(form->Label2()->text(), QStringLiteral("Vop %1").arg(form->TrackBar2()->minimum() + 1));
  EXPECT_EQ(text(form->Label2(), QAccessible::Name), form->Label2()->text());
}

TEST_F(PanelTest, ABusCallRunsItsWordsOnTheWindowOrRefusesThemAllAndChangesNothing) {
  const std::optional<panel::BusError> refused = panel::DoOperations(form->Model(), "vop=200,inti");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->name, "org.lcdpanel.lcdpanel.Error.UsageError");
  EXPECT_TRUE(probe.writes.empty());
  EXPECT_EQ(form->TrackBar2()->value(), 128);

  EXPECT_FALSE(panel::DoOperations(form->Model(), "vop=200,time"));
  EXPECT_EQ(DecodeChecked(probe.writes),
            (std::vector<LinkEvent>{Command(0x21), Command(0x08), Command(200), Command(0x10),
                                    Command(0x04), Command(0x20), Command(0x0C)}));
  EXPECT_EQ(form->TrackBar2()->value(), 200);
  EXPECT_EQ(form->Label2()->text(), "Vop 200");
  EXPECT_TRUE(form->Timer1()->isActive());

  // An exit signal ends the list between two operations.
  int asked = 0;
  const std::optional<panel::BusError> stopped = panel::DoOperations(
      form->Model(), "vop=201,vop=202,vop=203", [&asked] { return ++asked > 2; });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->name, "org.lcdpanel.lcdpanel.Error.Stopped");
  EXPECT_EQ(stopped->message,
            "the panel was stopped by an exit signal after 2 of 3 operations; the rest did not "
            "run");
  EXPECT_EQ(form->TrackBar2()->value(), 202);
}

// What "Draw" sends for picture.
std::vector<LinkEvent> DrawOf(const QImage& picture) {
  return EventsOf([&picture] { SendPicture(picture); });
}

// Whether events are whole "Draw"s of frames, one after another in their
// order from the first, round after round.
bool WholeFramesInOrder(const std::vector<LinkEvent>& events, const std::vector<QImage>& frames) {
  std::vector<std::vector<LinkEvent>> draws(frames.size());
  std::transform(frames.begin(), frames.end(), draws.begin(), DrawOf);
  std::size_t at = 0;
  for (std::size_t i = 0; at < events.size(); i = (i + 1) % draws.size()) {
    const std::vector<LinkEvent>& draw = draws[i];
    if (events.size() - at < draw.size() ||
        !std::equal(draw.begin(), draw.end(), events.begin() + static_cast<std::ptrdiff_t>(at))) {
      return false;
    }
    at += draw.size();
  }
  return true;
}

TEST_F(PanelTest, APlaySendsWholeFramesUntilAWordThatWritesMemoryOrTheClocksFirstTick) {
  std::vector<QImage> frames;
  display::LoadedPicture animation;
  for (int i = 0; i < 3; ++i) {
    QImage frame(102, 65, QImage::Format_RGB32);
    frame.fill(Qt::white);
    for (int x = 0; x < 102; ++x) frame.setPixel(x, 10 + 20 * i, qRgb(0, 0, 0));
    frames.push_back(frame);
    animation.frames.push_back({frame, std::chrono::milliseconds(20)});
  }
  animation.picture = frames[0];
  panel::PanelModel& model = form->Model();
  model.SetPicture(animation);
  EXPECT_EQ(model.Picture(), frames[0]);

  // Each frame is an operation of its own from the event loop; the play
  // stops the clock, and a slider move goes between two frames.
  form->Timer1()->start();
  RunWords(*form, "fps=max,play=loop");
  EXPECT_FALSE(form->Timer1()->isActive());
  EXPECT_TRUE(model.Playing());
  EXPECT_TRUE(probe.writes.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.PlayMeter().Frames() >= 4; }, 5000));
  const std::size_t beforeSlider = probe.writes.size();
  RunWords(*form, "vop=200");
  const std::size_t afterSlider = probe.writes.size();
  EXPECT_TRUE(model.Playing());
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.PlayMeter().Frames() >= 8; }, 5000));
  const std::size_t beforeDraw = probe.writes.size();
  RunWords(*form, "draw");
  EXPECT_FALSE(model.Playing());
  const auto played = [&](std::size_t from, std::size_t to) {
    return DecodeChecked(std::span(probe.writes).subspan(from, to - from));
  };
  EXPECT_TRUE(WholeFramesInOrder(played(0, beforeSlider), frames));
  EXPECT_EQ(played(beforeDraw, probe.writes.size()), DrawOf(frames[0]));
  EXPECT_THAT(form->Image1()->toolTip().toStdString(),
              ::testing::MatchesRegex("Last play: [0-9]+ frames at [0-9.]+ frames a second"));
  EXPECT_EQ(played(beforeSlider, afterSlider).size(), 7U);  // the parameter group

  // "Time" leaves a play going until the clock's first tick.
  RunWords(*form, "play=loop");
  Click(form->Button6());
  EXPECT_TRUE(model.Playing());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.Playing(); }, 5000));
  EXPECT_TRUE(form->Timer1()->isActive());

  // The bus's call returns with the play going; stop writes nothing.
  EXPECT_FALSE(panel::DoOperations(model, "play=loop"));
  EXPECT_TRUE(model.Playing());
  EXPECT_FALSE(form->Timer1()->isActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.PlayMeter().Frames() >= 2; }, 5000));
  const std::size_t beforeStop = probe.writes.size();
  EXPECT_FALSE(panel::DoOperations(model, "stop"));
  EXPECT_FALSE(model.Playing());
  QTest::qWait(100);
  EXPECT_EQ(probe.writes.size(), beforeStop);
}

// Neighbouring sliders overlap; the later one covers the strip of the one
// beneath, tick marks and all, as if the one beneath were not there.
TEST_F(PanelTest, EachSliderCoversTheStripOfTheOneBeneath) {
  const QImage window = form->grab().toImage();
  QSlider* sliders[] = {form->TrackBar1(), form->TrackBar2(), form->TrackBar3(), form->TrackBar4()};
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(sliders[i]->objectName().toStdString());
    const QRect strip = sliders[i]->geometry() & sliders[i - 1]->geometry();
    ASSERT_FALSE(strip.isEmpty());
    const QImage alone = sliders[i]->grab().toImage();
    EXPECT_TRUE(window.copy(strip) == alone.copy(strip.translated(-sliders[i]->pos())));
  }
}

TEST_F(PanelTest, TabVisitsButtonsThenSlidersInOrder) {
  std::vector<QString> visited{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget()->objectName());
  }
  EXPECT_THAT(visited, ElementsAre("Button3", "Button1", "Button5", "Button6", "Button2", "Button4",
                                   "Button7", "Button8", "TrackBar1", "TrackBar2", "TrackBar3",
                                   "TrackBar4", "Button3"));
}

TEST_F(PanelTest, KeyboardPressesTheFocusedButton) {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(DecodeChecked(probe.writes), EventsOf(InitDisplay));
}

TEST_F(PanelTest, OffThenCloseDrivesTheLinesLowTwice) {
  Click(form->Button7());
  form->close();
  form.reset();
  EXPECT_THAT(DecodeChecked(probe.writes), ElementsAre(Off(), Off()));
}

}  // namespace
