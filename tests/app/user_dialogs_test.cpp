// The real message boxes behind the dialog seam: buttons, default, icon and stacking.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "app/user_dialogs.h"

namespace tovanel::testing {
namespace {

// Looks at the box once it is up, then presses Enter (its default button).
void WhenBoxIsUp(const std::function<void(QMessageBox&)>& inspect) {
  QTimer::singleShot(0, [inspect] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspect(*box);
    QTest::keyClick(box, Qt::Key_Return);
  });
}

TEST(QtUserDialogs, BoxesShowWhatTheyAreAskedTo) {
  struct Case {
    MessageBoxContent::Buttons buttons;
    MessageBoxContent::Icon icon;
    bool yesIsDefault;
    bool topmost;
    QMessageBox::Icon shownIcon;
    DialogAnswer answer;  // Enter presses the default button
  };
  const Case cases[] = {
      {MessageBoxContent::Buttons::Ok, MessageBoxContent::Icon::Information, true, true,
       QMessageBox::Information, DialogAnswer::Ok},
      {MessageBoxContent::Buttons::YesNo, MessageBoxContent::Icon::Question, false, true,
       QMessageBox::Question, DialogAnswer::No},
      {MessageBoxContent::Buttons::YesNo, MessageBoxContent::Icon::Question, true, false,
       QMessageBox::Question, DialogAnswer::Yes},
  };
  QtUserDialogs dialogs;
  for (const Case& c : cases) {
    MessageBoxContent content;
    content.text = QStringLiteral("本文\n二行目");
    content.title = QStringLiteral("題名");
    content.buttons = c.buttons;
    content.icon = c.icon;
    content.yesIsDefault = c.yesIsDefault;
    content.topmost = c.topmost;
    WhenBoxIsUp([&c](QMessageBox& box) {
      EXPECT_EQ(box.windowTitle(), QStringLiteral("題名"));
      EXPECT_EQ(box.text(), QStringLiteral("本文\n二行目"));
      EXPECT_EQ(box.icon(), c.shownIcon);
      EXPECT_EQ(box.isModal(), true);
      EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
      EXPECT_EQ(bool(box.windowFlags() & Qt::WindowStaysOnTopHint), c.topmost);
      const auto expectedButtons = c.buttons == MessageBoxContent::Buttons::Ok
                                       ? QMessageBox::StandardButtons(QMessageBox::Ok)
                                       : QMessageBox::Yes | QMessageBox::No;
      EXPECT_EQ(box.standardButtons(), expectedButtons);
    });
    EXPECT_EQ(dialogs.ShowMessage(nullptr, content), c.answer);
  }
}

}  // namespace
}  // namespace tovanel::testing
