/*
 * Repaints a form's controls after Alt changes the keyboard cues. TVistaAltFix runs an idle pass
 * each time the event dispatcher is about to block. The pass keeps one TFormObj record per
 * top-level form: it adds records for new forms, repaints the seen ones and drops the ones whose
 * form is gone. Each TFormObj filters its form's events and only marks it when an Alt key press or
 * release arrives. The repaint itself happens on the next idle pass and walks the form's child
 * controls, either all of them or only buttons and labels.
 */
#include "app/alt_key_repaint.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>

namespace tovanel {
namespace {

// Only direct children that are widgets and not windows are returned, in children() order.
QList<QWidget*> ChildControls(QWidget* control) {
  // Child windows are forms of their own and get their own record.
  QList<QWidget*> children;
  for (QObject* child : control->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && !widget->isWindow()) children.append(widget);
  }
  return children;
}

// update() only schedules a paint, so walking the whole tree queues repaints for every control.
void RepaintAllWalk(QWidget* control) {
  control->update();
  for (QWidget* child : ChildControls(control)) RepaintAllWalk(child);
}

// A page of a tab widget that is not the one shown.
bool IsHiddenTabPage(QWidget* control) {
  auto* stack = qobject_cast<QStackedWidget*>(control->parentWidget());
  return stack != nullptr && qobject_cast<QTabWidget*>(stack->parentWidget()) != nullptr &&
         stack->currentWidget() != control;
}

// A button or label is updated and its own children are not visited, and the whole subtree of a
// hidden tab page is skipped.
void SelectiveWalk(QWidget* control) {
  // A push button with an image draws itself completely.
  if (auto* push = qobject_cast<QPushButton*>(control); push != nullptr && !push->icon().isNull()) {
    return;
  }
  if (qobject_cast<QAbstractButton*>(control) != nullptr || qobject_cast<QLabel*>(control)) {
    control->update();
    return;
  }
  if (IsHiddenTabPage(control)) return;
  for (QWidget* child : ChildControls(control)) SelectiveWalk(child);
}

// Only plain windows and dialogs count as forms; other window types such as popups and tool
// windows never get a record.
bool IsForm(const QWidget* widget) {
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

}  // namespace

TFormObj::TFormObj(QWidget* form, bool repaintAll)
    : RepaintAllControls(repaintAll), hookedForm_(form) {
  form->installEventFilter(this);
}

// hookedForm_ is a QPointer, so it is null once the form has been destroyed and there is no filter
// left to remove.
TFormObj::~TFormObj() {
  if (hookedForm_) hookedForm_->removeEventFilter(this);
}

bool TFormObj::eventFilter(QObject* watched, QEvent* event) {
  // Alt pressed or released is what toggles the keyboard cues.
  if (watched == hookedForm_ &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
    RepaintPending = true;
  }
  return false;  // the form handles every event as before
}

void TFormObj::RepaintStep() {
  if (!RepaintPending || !hookedForm_) return;
  // The flag is cleared before the walk, so one Alt change gives exactly one repaint.
  RepaintPending = false;
  if (RepaintAllControls) {
    RepaintAllWalk(hookedForm_);
  } else {
    SelectiveWalk(hookedForm_);
  }
}

// When the application is not a QApplication or there is no dispatcher, active_ stays false and
// ApplicationEventsIdle is never connected.
TVistaAltFix::TVistaAltFix(QObject* owner) : QObject(owner) {
  // Forms exist only in a widget application; anywhere else there is nothing to repaint.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  auto* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher == nullptr) return;
  connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
          &TVistaAltFix::ApplicationEventsIdle);
  active_ = true;
}

TVistaAltFix::~TVistaAltFix() {
  // Destroying each record runs the TFormObj destructor, which removes its event filter.
  records_.clear();
}

void TVistaAltFix::ApplicationEventsIdle() {
  // Every record starts the pass unseen; only forms still listed as top-level widgets mark theirs
  // again.
  for (auto& record : records_) record->SeenThisPass = false;
  for (QWidget* form : QApplication::topLevelWidgets()) {
    if (!IsForm(form)) continue;
    auto hooked = std::find_if(records_.begin(), records_.end(),
                               [form](const auto& record) { return record->HookedForm() == form; });
    if (hooked != records_.end()) {
      (*hooked)->SeenThisPass = true;
    } else {
      // A new record takes the current repaintAll_, and RepaintAllControls is const, so a later
      // SetRepaintAll only affects forms hooked after it.
      records_.push_back(std::make_unique<TFormObj>(form, repaintAll_));
    }
  }
  // The loop counts down so an erase never shifts an index not yet visited. With 3 records it
  // visits 2, 1, then 0.
  for (auto record = records_.size(); record-- > 0;) {
    if (records_[record]->SeenThisPass) {
      records_[record]->RepaintStep();
    } else {
      // Erasing destroys the record, and its destructor unhooks the form if the form still exists.
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(record));
    }
  }
}

}  // namespace tovanel
