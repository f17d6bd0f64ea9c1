#pragma once

// Answers the modal dialog that an action opens, as a user would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <functional>

namespace test_support {

// Runs open, which must open a QFileDialog, and answers it with path and, if
// given, the name filter.
inline void AnswerFileDialog(const std::function<void()>& open, const QString& path,
                             const QString& filter = {}) {
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no file dialog opened";
    if (!filter.isEmpty()) dialog->selectNameFilter(filter);
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");  // as the dialog's own button does
    answered = true;
  });
  open();
  EXPECT_TRUE(answered);
}

// Runs open, which must show a message box, and returns the box's text after
// closing it.
inline QString AnswerMessageBox(const std::function<void()>& open) {
  QString text;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr) << "no message box opened";
    text = box->text();
    box->accept();
  });
  open();
  return text;
}

}  // namespace test_support
