// The Alt-key repaint fix: after Alt the program's forms are repainted once it is idle.
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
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
  bool AllPainted(std::initializer_list<QWidget*> widgets) const {
    return std::all_of(widgets.begin(), widgets.end(),
                       [this](QWidget* widget) { return counts_.at(widget) > 0; });
  }
  bool EveryWatchedPainted() const {
    return std::all_of(counts_.begin(), counts_.end(),
                       [](const auto& entry) { return entry.second > 0; });
  }
  bool NonePainted() const {
    return std::all_of(counts_.begin(), counts_.end(),
                       [](const auto& entry) { return entry.second == 0; });
  }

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

// Runs a real event loop, which goes idle between events as the program's does, until what the
// test expects has happened; the time only bounds a wait for what never does.
bool WaitUntil(const std::function<bool()>& happened) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (happened()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  if (!happened()) loop.exec();
  return happened();
}

// Lets the loop run until a whole idle round paints nothing: everything pending is painted then,
// however slowly the machine gets to it. False when painting never stops.
bool SettleUntilNothingPaints(PaintCounter& paints) {
  for (int round = 0; round < 100; ++round) {
    paints.Reset();
    LetSettle();
    if (paints.NonePainted()) return true;
  }
  return false;
}

void PressAlt(QWidget* focus) {
  QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyRelease(focus, Qt::Key_Alt);
}

TEST_F(WindowTest, AltKeyRepaintsEveryControlOnceIdle) {
  CreateDatabase();
  TFrmMain& window = OpenWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
  ASSERT_TRUE(window.AltFix()->Active());
  EXPECT_TRUE(window.AltFix()->RepaintAll());
  LetSettle();

  PaintCounter paints;
  paints.Watch(&window);
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (child->isVisible()) paints.Watch(child);
  }
  EXPECT_TRUE(SettleUntilNothingPaints(paints)) << "idle alone repaints nothing";

  PressAlt(window.lstArea);
  EXPECT_TRUE(WaitUntil([&paints] { return paints.EveryWatchedPainted(); }));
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 60000));
  LetSettle();

  PaintCounter paints;
  for (QWidget* widget :
       {static_cast<QWidget*>(button), static_cast<QWidget*>(label), static_cast<QWidget*>(check),
        static_cast<QWidget*>(list), list->viewport()}) {
    paints.Watch(widget);
  }
  ASSERT_TRUE(SettleUntilNothingPaints(paints));
  PressAlt(list);
  EXPECT_TRUE(WaitUntil([&] { return paints.AllPainted({button, label, check}); }));
  LetSettle();  // had the walk repainted the list, that would be done by now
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
  EXPECT_TRUE(WaitUntil([&] { return fix.HookedFormCount() == before + 1; }));
  form.reset();
  EXPECT_TRUE(WaitUntil([&] { return fix.HookedFormCount() == before; }));
}

}  // namespace
}  // namespace tovanel::testing
