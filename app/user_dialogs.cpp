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
      break;
  }
  return QMessageBox::Information;
}

}  // namespace

DialogAnswer QtUserDialogs::ShowMessage(QWidget* parent, const MessageBoxContent& box) {
  QMessageBox message(IconOf(box.icon), box.title, box.text, QMessageBox::NoButton, parent);
  message.setWindowModality(Qt::ApplicationModal);
  if (box.topmost) message.setWindowFlag(Qt::WindowStaysOnTopHint);
  open_ = &message;
  if (box.buttons == MessageBoxContent::Buttons::Ok) {
    message.setStandardButtons(QMessageBox::Ok);
    message.exec();
    return DialogAnswer::Ok;
  }
  message.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  message.setDefaultButton(box.yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
  return message.exec() == QMessageBox::Yes ? DialogAnswer::Yes : DialogAnswer::No;
}

QString QtUserDialogs::AskSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                       const QString& proposedName) {
  // The dialog itself asks before an existing file is replaced.
  return QFileDialog::getSaveFileName(parent, title, proposedName, filter);
}

void QtUserDialogs::CloseOpenMessage() {
  if (open_) open_->done(QMessageBox::No);
}

void QtUserDialogs::OpenWithDesktop(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tovanel
