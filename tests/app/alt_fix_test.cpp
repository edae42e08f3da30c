// The Alt-key repaint fix: after Alt the program's forms are repainted once it is idle.
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <map>

#include "app/alt_key_repaint.h"
#include "tests/app/window_fixture.h"

namespace tovanel::testing {
namespace {

class PaintCounter final : public QObject {
 public:
  void Watch(QWidget* widget) {
    widget->installEventFilter(this);
    counts_[widget] = 0;
  }
  void Reset() {
    for (auto& entry : counts_) entry.second = 0;
  }
  int Count(QWidget* widget) const { return counts_.at(widget); }
  const std::map<QWidget*, int>& Counts() const { return counts_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts_[static_cast<QWidget*>(watched)];
    return false;
  }

 private:
  std::map<QWidget*, int> counts_;
};

// Runs a real event loop for a while: it paints what is pending and waits (goes idle) between
// events, as the program's loop does.
void LetSettle() {
  QEventLoop loop;
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
}

void PressAlt(QWidget* focus) {
  QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyRelease(focus, Qt::Key_Alt);
}

TEST_F(WindowTest, AltKeyRepaintsEveryControlOnceIdle) {
  CreateDatabase();
  TFrmMain& window = OpenWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(window.AltFix()->Active());
  EXPECT_TRUE(window.AltFix()->RepaintAll());
  LetSettle();

  PaintCounter paints;
  paints.Watch(&window);
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (child->isVisible()) paints.Watch(child);
  }
  LetSettle();
  paints.Reset();
  LetSettle();
  for (const auto& [widget, count] : paints.Counts()) {
    EXPECT_EQ(count, 0) << "idle alone repaints nothing: " << widget->metaObject()->className();
  }

  PressAlt(window.lstArea);
  LetSettle();
  for (const auto& [widget, count] : paints.Counts()) {
    EXPECT_GT(count, 0) << widget->metaObject()->className() << " "
                        << widget->objectName().toStdString();
  }
}

TEST(AltFix, SelectiveWalkRepaintsButtonsAndLabelsOnly) {
  QWidget form;
  form.setGeometry(0, 0, 300, 200);
  auto* button = new QPushButton(QStringLiteral("&OK"), &form);
  button->setGeometry(10, 10, 80, 24);
  auto* label = new QLabel(QStringLiteral("label"), &form);
  label->setGeometry(10, 40, 80, 20);
  auto* panel = new QWidget(&form);
  panel->setGeometry(10, 70, 120, 40);
  auto* check = new QCheckBox(QStringLiteral("check"), panel);
  check->setGeometry(0, 0, 100, 20);
  auto* list = new QListWidget(&form);
  list->setGeometry(150, 10, 140, 180);

  TVistaAltFix fix;
  fix.SetRepaintAll(false);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  LetSettle();

  PaintCounter paints;
  for (QWidget* widget :
       {static_cast<QWidget*>(button), static_cast<QWidget*>(label), static_cast<QWidget*>(check),
        static_cast<QWidget*>(list), list->viewport()}) {
    paints.Watch(widget);
  }
  PressAlt(list);
  LetSettle();
  EXPECT_GT(paints.Count(button), 0);
  EXPECT_GT(paints.Count(label), 0);
  EXPECT_GT(paints.Count(check), 0) << "found inside a plain container";
  EXPECT_EQ(paints.Count(list), 0);
  EXPECT_EQ(paints.Count(list->viewport()), 0);
}

TEST(AltFix, HooksNewFormsAndDropsThoseThatAreGone) {
  TVistaAltFix fix;
  LetSettle();
  const int before = fix.HookedFormCount();
  auto form = std::make_unique<QWidget>();
  form->show();
  LetSettle();
  EXPECT_EQ(fix.HookedFormCount(), before + 1);
  form.reset();
  LetSettle();
  EXPECT_EQ(fix.HookedFormCount(), before);
}

}  // namespace
}  // namespace tovanel::testing
