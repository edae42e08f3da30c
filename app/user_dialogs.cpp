/*
 * Shows message boxes and the save dialog with Qt widgets, opens files through the desktop, and
 * picks a box's icon from its buttons and title. ShowMessage keeps the box it is showing in open_,
 * a guarded pointer. CloseOpenMessage, called while that box's event loop runs, can therefore end
 * it, and once the box is destroyed the pointer reads null.
 */
#include "app/user_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace tovanel {
namespace {

QMessageBox::Icon IconOf(MessageBoxContent::Icon icon) {
  switch (icon) {
    case MessageBoxContent::Icon::Question:
      return QMessageBox::Question;
    case MessageBoxContent::Icon::Critical:
      return QMessageBox::Critical;
    case MessageBoxContent::Icon::Information:
      // Information falls through to the return below, which also covers any value outside the
      // enum.
      break;
  }
  return QMessageBox::Information;
}

}  // namespace

MessageBoxContent::Icon IconFor(MessageBoxContent::Buttons buttons, const QString& title) {
  if (buttons == MessageBoxContent::Buttons::YesNo) return MessageBoxContent::Icon::Question;
  // For example, "Error", or a title ending in エラー, gives the critical icon, and any other Ok box
  // gets information.
  const bool error = title == QLatin1String("Error") || title.endsWith(QStringLiteral("エラー"));
  return error ? MessageBoxContent::Icon::Critical : MessageBoxContent::Icon::Information;
}

DialogAnswer QtUserDialogs::ShowMessage(QWidget* parent, const MessageBoxContent& box) {
  QMessageBox message(IconOf(box.icon), box.title, box.text, QMessageBox::NoButton, parent);
  message.setWindowModality(Qt::ApplicationModal);
  if (box.topmost) message.setWindowFlag(Qt::WindowStaysOnTopHint);
  open_ = &message;
  if (box.buttons == MessageBoxContent::Buttons::Ok) {
    message.setStandardButtons(QMessageBox::Ok);
    // An Ok box answers Ok however it was closed, including by CloseOpenMessage.
    message.exec();
    return DialogAnswer::Ok;
  }
  message.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  message.setDefaultButton(box.yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
  // Anything but Yes, such as closing the window or CloseOpenMessage's done(No), counts as No.
  return message.exec() == QMessageBox::Yes ? DialogAnswer::Yes : DialogAnswer::No;
}

SaveFileChoice QtUserDialogs::AskSaveFileName(QWidget* parent, const SaveFileRequest& request) {
  QFileDialog dialog(parent, request.title, request.folder);
  dialog.setObjectName(QStringLiteral("saveDlg"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The dialog itself asks before an existing file is replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setNameFilters(request.fileTypes);
  dialog.selectNameFilter(request.selectedType);
  dialog.selectFile(request.proposedName);
  dialog.setWindowModality(Qt::ApplicationModal);
  // Cancelling gives an empty choice, whose empty path the caller reads as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return {dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
}

void QtUserDialogs::CloseOpenMessage() {
  if (open_) open_->done(QMessageBox::No);
}

Opening QtUserDialogs::OpenWithDesktop(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? Opening::Opened : Opening::Failed;
}

}  // namespace tovanel
