// The real message boxes behind the dialog seam: buttons, default, icon and stacking.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

#include "app/application.h"
#include "app/user_dialogs.h"

namespace tovanel::testing {
namespace {

// Looks at the box once it is up, then presses Enter (its default button).
void WhenBoxIsUp(const std::function<void(QMessageBox&)>& inspect) {
  // The zero-time timer fires only after ShowMessage below has entered the box's modal loop, and
  // that call blocks until Enter closes the box; the wait on activeModalWidget covers the gap
  // until the box is actually up.
  QTimer::singleShot(0, [inspect] {
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 60000));
    // qobject_cast yields null when the modal widget is not a QMessageBox, so the assertion stops
    // here rather than inspecting the wrong kind of window.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspect(*box);
    // Return presses the default button, so the answer ShowMessage reports tells which button was
    // the default: No in the second case, Yes in the third.
    QTest::keyClick(box, Qt::Key_Return);
  });
}

// Each case pairs what is asked with what Qt must show; the last two differ only in yesIsDefault
// and topmost, so a wrong default button shows up as a wrong answer and a wrong on-top flag as a
// failed flag check.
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
    // c is captured by reference; the lambda runs inside the ShowMessage call below, while c is
    // still the current case.
    WhenBoxIsUp([&c](QMessageBox& box) {
      EXPECT_EQ(box.windowTitle(), QStringLiteral("題名"));
      EXPECT_EQ(box.text(), QStringLiteral("本文\n二行目"));
      EXPECT_EQ(box.icon(), c.shownIcon);
      EXPECT_EQ(box.isModal(), true);
      EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
      EXPECT_EQ(bool(box.windowFlags() & Qt::WindowStaysOnTopHint), c.topmost);
      // Ok is wrapped in StandardButtons so both branches of the conditional have one type; Yes |
      // No already yields that flags type.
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

namespace tovanel::testing {
namespace {

// Qt's translation for the test's lifetime.
class JapaneseQt {
 public:
  // InstallQtTranslation returns the installed translator or null, as the next test shows for
  // English and German; the destructor removes it and then deletes it, so later tests get Qt's
  // untranslated texts again.
  JapaneseQt() : translator_(InstallQtTranslation(QLocale(QLocale::Japanese, QLocale::Japan))) {}
  ~JapaneseQt() {
    if (!translator_) return;
    QCoreApplication::removeTranslator(translator_);
    delete translator_;
  }
  bool Loaded() const { return translator_ != nullptr; }

 private:
  QTranslator* translator_;
};

TEST(QtTranslation, OnlyForAJapaneseLocale) {
  EXPECT_EQ(InstallQtTranslation(QLocale(QLocale::English, QLocale::UnitedStates)), nullptr);
  EXPECT_EQ(InstallQtTranslation(QLocale(QLocale::German, QLocale::Germany)), nullptr);
}

TEST(QtTranslation, MessageBoxButtonsSpeakJapanese) {
  const JapaneseQt japanese;
  ASSERT_TRUE(japanese.Loaded()) << "qt6-translations-l10n: qtbase_ja.qm";
  // The texts as the translation file has them, and never the English ones.
  const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
  const QString no = QCoreApplication::translate("QPlatformTheme", "&No");
  const QString ok = QCoreApplication::translate("QPlatformTheme", "OK");
  // contains rather than equality, so an accelerator mark or other decoration in the translated
  // text does not matter.
  EXPECT_TRUE(yes.contains(QStringLiteral("はい"))) << yes.toStdString();
  EXPECT_TRUE(no.contains(QStringLiteral("いいえ"))) << no.toStdString();

  QtUserDialogs dialogs;
  MessageBoxContent question;
  question.text = QStringLiteral("保存したファイルを開きますか？");
  question.title = QStringLiteral("処理確認");
  question.buttons = MessageBoxContent::Buttons::YesNo;
  question.icon = MessageBoxContent::Icon::Question;
  question.yesIsDefault = false;
  WhenBoxIsUp([&](QMessageBox& box) {
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), yes);
    EXPECT_EQ(box.button(QMessageBox::No)->text(), no);
  });
  // yesIsDefault is false, so the Enter pressed by WhenBoxIsUp answers No.
  EXPECT_EQ(dialogs.ShowMessage(nullptr, question), DialogAnswer::No);

  MessageBoxContent error;
  error.text = QStringLiteral("都道府県は１つ以上を選択してください。");
  error.title = QStringLiteral("Error");
  // buttons keeps its default, and the title "Error" maps to Critical, as the IconFor test checks,
  // which the box then shows.
  error.icon = IconFor(error.buttons, error.title);
  WhenBoxIsUp([&](QMessageBox& box) {
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), ok);
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
  });
  EXPECT_EQ(dialogs.ShowMessage(nullptr, error), DialogAnswer::Ok);
}

// Among these titles, "Error" and "設定エラー" give Critical on an Ok box, other Ok titles give
// Information, and a YesNo box gives Question.
TEST(IconFor, TitlesAndIconsAgree) {
  using Buttons = MessageBoxContent::Buttons;
  using Icon = MessageBoxContent::Icon;
  EXPECT_EQ(IconFor(Buttons::Ok, QStringLiteral("Error")), Icon::Critical);
  EXPECT_EQ(IconFor(Buttons::Ok, QStringLiteral("設定エラー")), Icon::Critical);
  EXPECT_EQ(IconFor(Buttons::Ok, QStringLiteral("検索終了")), Icon::Information);
  EXPECT_EQ(IconFor(Buttons::Ok, QStringLiteral("Tovanel")), Icon::Information);
  EXPECT_EQ(IconFor(Buttons::YesNo, QStringLiteral("処理確認")), Icon::Question);
}

TEST(QtUserDialogs, SaveDialogIsQtsOwnWithTheFileTypesInJapanese) {
  const JapaneseQt japanese;
  ASSERT_TRUE(japanese.Loaded());
  const QTemporaryDir folder;
  SaveFileRequest request;
  request.title = QStringLiteral("取得情報の保存先を指定してください");
  request.fileTypes = {
      QStringLiteral("CSVファイル Shift_JIS (*.csv)"), QStringLiteral("CSVファイル UTF-8 (*.csv)"),
      QStringLiteral("Excelブック (*.xlsx)"), QStringLiteral("GeoJSON (*.geojson)")};
  request.selectedType = request.fileTypes[0];
  request.folder = folder.path();
  request.proposedName = QStringLiteral("マクドナルド店舗一覧.csv");

  // As with WhenBoxIsUp, this runs inside AskSaveFileName's modal loop; request is captured by
  // reference and stays alive because that call is made in this same scope.
  QTimer::singleShot(0, [&request] {
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 60000));
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "a widget dialog, not the desktop's";
    // The cast to QFileDialog and DontUseNativeDialog together show a widget dialog, whose
    // children can then be found by object name.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->windowTitle(), request.title);
    EXPECT_EQ(dialog->nameFilters(), request.fileTypes);
    EXPECT_EQ(dialog->selectedNameFilter(), request.fileTypes[0]);
    EXPECT_EQ(dialog->directory().absolutePath(), request.folder);
    // fileNameEdit, buttonBox and fileTypeCombo are the object names Qt gives the parts of its
    // widget file dialog.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), request.proposedName);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Save)->text(),
              QCoreApplication::translate("QFileDialog", "&Save"));
    EXPECT_NE(buttons->button(QDialogButtonBox::Save)->text(), QStringLiteral("&Save"));
    // Choosing the workbook changes the name's extension with it.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice;
    // emitting activated(2) by hand triggers the dialog's reaction that turns .csv into .xlsx.
    types->setCurrentIndex(2);
    types->activated(2);
    EXPECT_EQ(name->text(), QStringLiteral("マクドナルド店舗一覧.xlsx"));
    // Save accepts the dialog, and AskSaveFileName then returns the chosen path together with the
    // filter that was selected.
    buttons->button(QDialogButtonBox::Save)->click();
  });
  QtUserDialogs dialogs;
  const SaveFileChoice choice = dialogs.AskSaveFileName(nullptr, request);
  EXPECT_EQ(choice.path, folder.filePath(QStringLiteral("マクドナルド店舗一覧.xlsx")));
  // The type is the text of the third filter, the workbook, not the Shift_JIS CSV that was
  // proposed.
  EXPECT_EQ(choice.fileType, request.fileTypes[2]);
}

}  // namespace
}  // namespace tovanel::testing
