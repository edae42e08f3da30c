// Vistaaltfixunit: repaints a form's controls once the program is idle after the Alt key
// changed the keyboard cues (mnemonic underlines), so no control stays half drawn.
//
// TVistaAltFix hooks every top-level form with a TFormObj (an event filter). An Alt press or
// release on a form marks it; the idle pass, run when the event loop is about to wait, repaints
// the marked forms and drops the records of forms that are gone.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace tovanel {

class TFormObj final : public QObject {
 public:
  TFormObj(QWidget* form, bool repaintAll);
  // Gives the form its own event handling back.
  ~TFormObj() override;
  TFormObj(const TFormObj&) = delete;
  TFormObj& operator=(const TFormObj&) = delete;

  QWidget* HookedForm() const { return hookedForm_; }
  // Repaints the form's controls if a keyboard-cue change reached it since the last repaint.
  void RepaintStep();

  bool SeenThisPass = true;
  bool RepaintPending = false;
  const bool RepaintAllControls;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> hookedForm_;
};

class TVistaAltFix final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool RepaintAll READ RepaintAll WRITE SetRepaintAll)

 public:
  explicit TVistaAltFix(QObject* owner = nullptr);
  // Unhooks every form still hooked.
  ~TVistaAltFix() override;

  bool RepaintAll() const { return repaintAll_; }
  void SetRepaintAll(bool repaintAll) { repaintAll_ = repaintAll; }

  // The idle pass; runs each time the event loop is about to wait.
  void ApplicationEventsIdle();

  bool Active() const { return active_; }
  int HookedFormCount() const { return static_cast<int>(records_.size()); }

 private:
  bool repaintAll_ = true;
  bool active_ = false;
  std::vector<std::unique_ptr<TFormObj>> records_;
};

}  // namespace tovanel
