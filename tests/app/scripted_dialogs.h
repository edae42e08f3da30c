// Answers the window's message boxes and save dialog from a script and records what was shown.
#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <vector>

#include "app/user_dialogs.h"

namespace tovanel::testing {

class ScriptedDialogs final : public UserDialogs {
 public:
  struct SaveRequest {
    QString title;
    QString filter;  // the file types as one Qt filter, separated by ";;"
    QString selectedType;
    QString folder;
    QString proposedName;
  };

  // The answer to the next Yes/No box; without one a box gets its default button.
  void setNextAnswer(DialogAnswer answer) { answers_.push_back(answer); }
  // The next save dialog returns this path, saved as fileType (empty: the type it proposed); an
  // empty path stands for Cancel.
  void setNextFileName(const QString& path, const QString& fileType = {}) {
    fileNames_.push_back({path, fileType});
  }
  // Runs while a box is up, before it is answered.
  std::function<void(const MessageBoxContent&)> onMessage;

  DialogAnswer ShowMessage(QWidget* /*parent*/, const MessageBoxContent& box) override {
    shown.push_back(box);
    if (onMessage) onMessage(box);
    if (closeRequested_) {
      closeRequested_ = false;
      ++closedByProgram;
      return box.buttons == MessageBoxContent::Buttons::Ok ? DialogAnswer::Ok : DialogAnswer::No;
    }
    if (box.buttons == MessageBoxContent::Buttons::Ok) return DialogAnswer::Ok;
    if (answers_.empty()) return box.yesIsDefault ? DialogAnswer::Yes : DialogAnswer::No;
    const DialogAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  SaveFileChoice AskSaveFileName(QWidget* /*parent*/, const SaveFileRequest& request) override {
    saveRequests.push_back({request.title, request.fileTypes.join(QStringLiteral(";;")),
                            request.selectedType, request.folder, request.proposedName});
    if (fileNames_.empty()) return {};
    SaveFileChoice choice = fileNames_.front();
    fileNames_.pop_front();
    if (choice.path.isEmpty()) return {};
    if (choice.fileType.isEmpty()) choice.fileType = request.selectedType;
    return choice;
  }

  Opening OpenWithDesktop(const QString& path) override {
    opened.push_back(path);
    return opening;
  }
  // What the desktop does with a file to open.
  Opening opening = Opening::Opened;
  // The box that is up closes as soon as onMessage returns.
  void CloseOpenMessage() override { closeRequested_ = true; }

  std::vector<MessageBoxContent> shown;
  std::vector<SaveRequest> saveRequests;
  std::vector<QString> opened;
  int closedByProgram = 0;

 private:
  std::deque<DialogAnswer> answers_;
  std::deque<SaveFileChoice> fileNames_;
  bool closeRequested_ = false;
};

}  // namespace tovanel::testing
