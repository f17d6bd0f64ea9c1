#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <stdexcept>

#include "panel/tform1.h"
#include "portio/installed_backend.h"
#include "tests/support/recording_backend.h"
#include "tests/support/wire_decoder.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using test_support::DecodeChecked;
using test_support::Reset;
using ::testing::ElementsAre;

// A back end that fails as a broken driver might: by throwing.
class ThrowingBackend final : public portio::PortBackend {
 public:
  void Write(std::uint16_t /*port*/, std::uint8_t /*value*/) override {
    throw std::runtime_error("port vanished");
  }
};

TEST(ApplicationTest, AnErrorEscapingAHandlerIsShownAndThePanelGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  // Qt's own frames run no destructors while the exception passes through
  // them, so some of what they hold for the window stays allocated.
  const __lsan::ScopedDisabler qtKeepsItsEventState;
#endif
  test_support::RecordingBackend recorder;
  const portio::ScopedPortBackend installed(recorder);
  TForm1 form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  QString title;
  QString text;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    box->accept();
  });
  {
    ThrowingBackend broken;
    const portio::ScopedPortBackend failing(broken);
    QTest::mouseClick(form.Button2(), Qt::LeftButton);
  }
  EXPECT_EQ(text, "port vanished");
  EXPECT_EQ(title, QApplication::applicationDisplayName());

  QTest::mouseClick(form.Button2(), Qt::LeftButton);
  EXPECT_THAT(DecodeChecked(recorder.writes), ElementsAre(Reset()));
}

TEST(ApplicationTest, WindowsCarryTheIconOfTheDesktopEntry) {
  const QImage icon = QApplication::windowIcon().pixmap(48, 48).toImage();
  ASSERT_EQ(icon.size(), QSize(48, 48));
  const QImage drawn = QImage(QStringLiteral(LCDPANEL_ICON)).scaled(48, 48);
  ASSERT_FALSE(drawn.isNull());
  // The same picture, up to the rounding of two renderers.
  int differing = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      if (std::abs(qGray(icon.pixel(x, y)) - qGray(drawn.pixel(x, y))) > 48) ++differing;
    }
  }
  EXPECT_LT(differing, 48 * 48 / 20);
}

}  // namespace
