#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <string>
#include <system_error>

#include "app/alt_key_repaint.h"
#include "app/city_refresh_ui.h"
#include "app/launcher_progress.h"
#include "app/prefecture_item_delegate.h"
#include "app/qt_text.h"
#include "app/save_dialog.h"
#include "app/window_settings.h"
#include "common/text.h"
#include "compare/comparing_output.h"
#include "fetch/run_journal.h"
#include "fetch/time_left.h"

namespace tovanel {
namespace {

// The bar and the launcher count the whole run in thousandths.
constexpr int kRunProgressScale = 1000;

constexpr int kClientWidth = 314;
constexpr int kClientHeight = 223;
constexpr int kStatusRightEdge = 306;

QFont GothicFont(const QString& family, const QString& fallback, int pixelSize) {
  QFont font;
  // The fonts asked for are seldom installed here: the IPA fonts come next in line.
  font.setFamilies({family, fallback});
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace

TFrmMain::TFrmMain(const DataFolder& folder, UserDialogs& dialogs, Pauser& pauser, QWidget* parent)
    : QWidget(parent),
      folder_(folder),
      dialogs_(dialogs),
      pauser_(pauser),
      controller_(folder, pauser) {
  CreateControls();
  FormCreate();
}

TFrmMain::~TFrmMain() {
  windowGoingAway_.store(true);
  // The worker may be waiting for a callback on this thread: serve those until it has ended.
  controller_.StopAndWait([this] { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); });
}

void TFrmMain::CreateControls() {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Tovanel"));
  setFixedSize(kClientWidth, kClientHeight);
  move(0, 0);
  setFont(GothicFont(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"), 12));
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);

  GroupBox1 = new QGroupBox(QStringLiteral("店舗の選択"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 10, 145, 103);

  auto radio = [this](QRadioButton*& button, const char* name, const char* text, int top) {
    button = new QRadioButton(QString::fromUtf8(text), GroupBox1);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(12, top, 120, 20);
  };
  radio(rdShop1, "rdShop1", "マクドナルド店舗", 20);
  radio(rdShop2, "rdShop2", "モスバーガー店舗", 46);
  radio(rdShop3, "rdShop3", "ケンタッキー店舗", 72);
  rdShop1->setChecked(true);
  UpdateChainTabStop();
  for (QRadioButton* button : {rdShop1, rdShop2, rdShop3}) {
    connect(button, &QRadioButton::toggled, this, &TFrmMain::UpdateChainTabStop);
  }

  chkArea = new QCheckBox(QStringLiteral(" 都道府県の選択 : "), this);
  chkArea->setObjectName(QStringLiteral("chkArea"));
  chkArea->setGeometry(165, 8, 119, 17);
  chkAreaClickHandler_ = connect(chkArea, &QCheckBox::toggled, this, &TFrmMain::chkAreaClick);

  lstArea = new QListWidget(this);
  lstArea->setObjectName(QStringLiteral("lstArea"));
  lstArea->setGeometry(162, 28, 145, 164);
  lstArea->setFont(GothicFont(QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"), 13));
  lstArea->setItemDelegate(new PrefectureItemDelegate(lstArea));
  lstArea->setUniformItemSizes(true);
  // Prefecture names are picked, never typed: no input method here.
  lstArea->setAttribute(Qt::WA_InputMethodEnabled, false);
  for (std::string_view name : kPrefectureNames) {
    auto* item = new QListWidgetItem(FromView(name), lstArea);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  connect(lstArea, &QListWidget::itemChanged, this, &TFrmMain::lstAreaClickCheck);

  btnAction = new QPushButton(QStringLiteral("取得開始 (&R)"), this);
  btnAction->setObjectName(QStringLiteral("btnAction"));
  btnAction->setGeometry(8, 121, 145, 32);
  connect(btnAction, &QPushButton::clicked, this, &TFrmMain::btnActionClick);

  btnCancel = new QPushButton(QStringLiteral("キャンセル (&C)"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(8, 154, 145, 32);
  btnCancel->setEnabled(false);
  connect(btnCancel, &QPushButton::clicked, this, &TFrmMain::btnCancelClick);

  lblStatus = new QLabel(QStringLiteral("　　"), this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblStatus->setGeometry(290, 195, 16, 12);

  prgBar = new QProgressBar(this);
  prgBar->setObjectName(QStringLiteral("prgBar"));
  prgBar->setGeometry(0, 208, kClientWidth, 15);
  prgBar->setRange(0, 100);
  prgBar->setValue(0);
  prgBar->setTextVisible(false);

  btnUpdateArea = new QPushButton(QStringLiteral("ｴﾘｱ"), this);
  btnUpdateArea->setObjectName(QStringLiteral("btnUpdateArea"));
  btnUpdateArea->setGeometry(125, -2, 28, 16);
  btnUpdateArea->setEnabled(false);
  btnUpdateArea->setVisible(false);
  connect(btnUpdateArea, &QPushButton::clicked, this, &TFrmMain::btnUpdateAreaClick);

  SetTabOrder();
}

// Tab enters the chain group at the chosen chain; the arrow keys move within the group.
void TFrmMain::UpdateChainTabStop() {
  for (QRadioButton* button : {rdShop1, rdShop2, rdShop3}) {
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

void TFrmMain::SetTabOrder() {
  const QWidget* order[] = {rdShop1,   rdShop2,   rdShop3, chkArea,      lstArea,
                            btnAction, btnCancel, prgBar,  btnUpdateArea};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
  }
}

void TFrmMain::FormCreate() {
  altFix_ = std::make_unique<TVistaAltFix>();
  taskbarAvailable_ = false;
  databaseFound_ = false;
  databasePath_ = folder_.DatabaseFile();
  // There is no system version to test: the launcher progress works wherever a session bus
  // answers.
  taskbarAvailable_ = InitializeTaskbarAPI();
  std::error_code error;
  if (std::filesystem::exists(databasePath_, error)) {
    databaseFound_ = true;
    Adocn.SetDatabase(databasePath_, WindowSettings::Load(folder_).DatabasePassword());
  }
}

void TFrmMain::FormShow() {
  if (startupPosted_) return;
  startupPosted_ = true;
  // The check runs once the window is on screen; the queue owns the event.
  QCoreApplication::postEvent(this, new QEvent(UM_STARTUP));
}

void TFrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

bool TFrmMain::event(QEvent* event) {
  if (event->type() == UM_STARTUP) {
    StartupCheck();
    return true;
  }
  return QWidget::event(event);
}

void TFrmMain::StartupCheck() {
  if (databaseFound_) {
    LoadSettings();
    return;
  }
  // Says which file was looked for and how the set-up makes it.
  const QString programFolder = FromPath(folder_.Db().parent_path());
  ShowMessage(QStringLiteral("DBファイルの設定が正しくありません。\n管理者に確認してください。\n\n"
                             "見つからないファイル: %1\n"
                             "作成するには: ./scripts/prepare-data-folder %2\n"
                             "（または tovanel-initdb %1）")
                  .arg(FromPath(databasePath_), programFolder),
              QStringLiteral("設定エラー"));
  // Ends the loop without closing the window: nothing is saved.
  QCoreApplication::exit(0);
}

StoreChain TFrmMain::SelectedChain() const {
  if (rdShop2->isChecked()) return scMosBurger;
  if (rdShop3->isChecked()) return scKfc;
  return scMcDonalds;
}

// A missing file leaves every choice at its default.
void TFrmMain::LoadSettings() {
  const WindowSettings settings = WindowSettings::Load(folder_);
  const int selShop = settings.GetInteger(ConfigKey::SelShop);
  if (selShop == scMosBurger) {
    rdShop2->setChecked(true);
  } else if (selShop == scKfc) {
    rdShop3->setChecked(true);
  }
  const std::string area = settings.Get(ConfigKey::Area);
  int ticked = 0;
  int firstTicked = -1;
  if (!area.empty()) {
    const QSignalBlocker quiet(lstArea);
    for (int position = 0; position < lstArea->count(); ++position) {
      const bool tick = static_cast<std::size_t>(position) < area.size() &&
                        area[static_cast<std::size_t>(position)] == '1';
      lstArea->item(position)->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
      if (!tick) continue;
      ++ticked;
      if (firstTicked < 0) firstTicked = position;
    }
  }
  // Checking the box runs chkAreaClick, which ticks all again and focuses the list.
  if (ticked == lstArea->count()) chkArea->setChecked(true);
  lstArea->setCurrentRow(firstTicked >= 0 ? firstTicked : 0);
}

void TFrmMain::SaveSettings() {
  std::string area;
  for (int position = 0; position < lstArea->count(); ++position) {
    area += lstArea->item(position)->checkState() == Qt::Checked ? '1' : '0';
  }
  KeepSettings({{ConfigKey::SelShop, std::to_string(static_cast<int>(SelectedChain()))},
                {ConfigKey::Area, area}});
}

int TFrmMain::TickedCount() const {
  int ticked = 0;
  for (int position = 0; position < lstArea->count(); ++position) {
    if (lstArea->item(position)->checkState() == Qt::Checked) ++ticked;
  }
  return ticked;
}

void TFrmMain::SetAllTicks(bool ticked) {
  // Ticks set here are not the user's: lstAreaClickCheck stays out of it.
  const QSignalBlocker quiet(lstArea);
  for (int position = 0; position < lstArea->count(); ++position) {
    lstArea->item(position)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
}

void TFrmMain::chkAreaClick() {
  SetAllTicks(chkArea->isChecked());
  if (lstArea->count() > 0) lstArea->setFocus();
}

void TFrmMain::SetChkAreaQuietly(bool checked) {
  // Without its handler the box changes alone, not all the ticks with it.
  QObject::disconnect(chkAreaClickHandler_);
  chkArea->setChecked(checked);
  chkAreaClickHandler_ = connect(chkArea, &QCheckBox::toggled, this, &TFrmMain::chkAreaClick);
}

void TFrmMain::lstAreaClickCheck() {
  const bool allTicked = TickedCount() == lstArea->count();
  if (chkArea->isChecked() && !allTicked) {
    SetChkAreaQuietly(false);
  } else if (!chkArea->isChecked() && allTicked) {
    SetChkAreaQuietly(true);
  }
}

void TFrmMain::btnUpdateAreaClick() {
  // The refresh shares db/tmp.dat with the worker: never while a fetch (or its worker) runs.
  if (btnCancel->isEnabled() || WorkerAlive()) {
    ShowMessage(QStringLiteral("取得処理の実行中は市区町村を更新できません。"),
                QStringLiteral("Error"));
    return;
  }
  const CityRefreshBox box = RefreshCitiesInWindow(
      Adocn, folder_, pauser_,
      {*prgBar, *lblStatus, [this](const QString& text) { SetStatusText(text); }});
  ShowMessage(box.text, box.title);
}

bool TFrmMain::FormCloseQuery() {
  if (!btnCancel->isEnabled()) {
    SaveSettings();
    return true;
  }
  if (Ask(QStringLiteral("取得処理の実行中ですが終了しますか？"), QStringLiteral("終了確認"),
          DefaultAnswer::Yes, Stacking::Topmost) == DialogAnswer::Yes) {
    CloseOnceStopped();
  }
  // When confirmed, the window ends once the worker has stopped.
  return false;
}

// Stands for a Cancel click: nothing when the run's end released the window while the question
// was up.
void TFrmMain::CloseOnceStopped() {
  if (!btnCancel->isEnabled()) return;
  fetchStatus_ = RunState::Closing;
  if (controller_.Running()) {
    if (waitingForWorker_) controller_.RequestStop(StopReason::Close);
    return;
  }
  waitingForWorker_ = false;
  ReportOutcome();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  event->setAccepted(FormCloseQuery());
}

void TFrmMain::SetStatusText(const QString& text) {
  // The label keeps its right edge and grows to the left with its text.
  lblStatus->setText(text);
  const int width = lblStatus->fontMetrics().horizontalAdvance(text);
  lblStatus->setGeometry(kStatusRightEdge - width, lblStatus->y(), width, lblStatus->height());
}

void TFrmMain::KeepSettings(ConfigValues values) {
  const Result<void> saved = SaveWindowSettings(folder_, values);
  if (saved) return;
  ShowMessage(
      QStringLiteral("設定を保存できませんでした。\n") + QString::fromStdString(saved.Message()),
      QStringLiteral("Error"));
}

void TFrmMain::ShowMessage(const QString& text, const QString& title) {
  MessageBoxContent box;
  box.text = text;
  box.title = title;
  box.icon = IconFor(box.buttons, title);
  dialogs_.ShowMessage(this, box);
}

DialogAnswer TFrmMain::Ask(const QString& text, const QString& title, DefaultAnswer preselected,
                           Stacking stacking) {
  MessageBoxContent box;
  box.text = text;
  box.title = title;
  box.buttons = MessageBoxContent::Buttons::YesNo;
  box.icon = IconFor(box.buttons, title);
  box.yesIsDefault = preselected == DefaultAnswer::Yes;
  box.topmost = stacking == Stacking::Topmost;
  return dialogs_.ShowMessage(this, box);
}

void TFrmMain::btnActionClick() {
  if (TickedCount() == 0) {
    ShowMessage(QStringLiteral("都道府県は１つ以上を選択してください。"), QStringLiteral("Error"));
    return;
  }
  // A settings file that cannot be read would run against the default sites without a word.
  const Result<WindowSettings> settings = WindowSettings::Open(folder_);
  if (!settings) {
    ShowMessage(QString::fromStdString(settings.Message()), QStringLiteral("設定エラー"));
    return;
  }
  if (const Result<void> sites = CheckSiteSettings(SelectedChain(), settings->Engine().sites);
      !sites) {
    ShowMessage(QString::fromStdString(sites.Message()), QStringLiteral("設定エラー"));
    return;
  }
  if (!AskOutputFile()) return;
  if (const Result<void> prepared = PrepareOutput(outputPath_); !prepared) {
    ShowMessage(QString::fromStdString(prepared.Message()), QStringLiteral("Error"));
    return;
  }
  resume_ = AskToResume();
  fetchStatus_ = RunState::Running;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  cursorSaved_ = true;
  LockControls();
  prgBar->setValue(0);
  prgBar->setVisible(true);
  QPalette text = lblStatus->palette();
  text.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
  lblStatus->setPalette(text);
  SetStatusText(QStringLiteral("ページ情報を取得中です。しばらくお待ちください。"));
  repaint();  // the locked window is on screen before the worker starts
  if (!waitingForWorker_) StartWorker();
}

// The path and format of the output; false when the user gave up.
bool TFrmMain::AskOutputFile() {
  const SaveFileRequest request = OutputFileRequest(SelectedChain(), WindowSettings::Load(folder_));
  outputPath_ = ToPath(request.proposedName);
  const SaveFileChoice choice = dialogs_.AskSaveFileName(this, request);
  if (choice.path.isEmpty()) return false;
  const ChosenOutput chosen = ChosenOutputOf(choice);
  outputFormat_ = chosen.format;
  KeepSettings({{ConfigKey::OutputFormat, std::string(OutputFormatName(outputFormat_))},
                {ConfigKey::LastFolder, chosen.typed.parent_path().string()}});
  outputPath_ = chosen.path;
  // The dialog only confirmed the name as typed, not the one with the extension added.
  return outputPath_ == chosen.typed || ConfirmOverwrite();
}

bool TFrmMain::ConfirmOverwrite() {
  std::error_code error;
  if (!std::filesystem::exists(outputPath_, error)) return true;
  const QString name = FromPath(outputPath_.filename());
  return Ask(QStringLiteral("「%1」は既に存在します。\n上書きしますか？").arg(name),
             QStringLiteral("上書き確認"), DefaultAnswer::No,
             Stacking::Topmost) == DialogAnswer::Yes;
}

void TFrmMain::LockControls() {
  for (QWidget* control : {static_cast<QWidget*>(chkArea), static_cast<QWidget*>(lstArea),
                           static_cast<QWidget*>(rdShop1), static_cast<QWidget*>(rdShop2),
                           static_cast<QWidget*>(rdShop3), static_cast<QWidget*>(btnAction)}) {
    control->setEnabled(false);
  }
  btnCancel->setEnabled(true);
}

FetchSelection TFrmMain::CurrentSelection() const {
  FetchSelection selection;
  selection.chain = SelectedChain();
  for (int position = 0; position < lstArea->count(); ++position) {
    const QListWidgetItem* item = lstArea->item(position);
    if (item->checkState() != Qt::Checked) continue;
    selection.prefectures.push_back(TrimBlanks(FromUtf8(item->text().toStdString())));
  }
  selection.outputPath = outputPath_;
  selection.format = outputFormat_;
  return selection;
}

// The chosen file has the state of an unfinished run of the same chain and prefectures: the
// user may continue it rather than ask the sites for every store again.
ResumeMode TFrmMain::AskToResume() {
  if (!HasUnfinishedRun(outputPath_)) return ResumeMode::StartAfresh;
  RunJournal journal;
  if (!journal.Load(outputPath_, IdentityOf(CurrentSelection()))) return ResumeMode::StartAfresh;
  const DialogAnswer answer = Ask(QStringLiteral("前回の続きから取得しますか？"),
                                  QStringLiteral("処理確認"), DefaultAnswer::Yes, Stacking::Normal);
  return answer == DialogAnswer::Yes ? ResumeMode::Continue : ResumeMode::StartAfresh;
}

void TFrmMain::StartWorker() {
  FetchSelection selection = CurrentSelection();
  selection.resume = resume_;
  const EngineSettings settings = WindowSettings::Load(folder_).Engine();
  CompareWithLastFile(selection);
  waitingForWorker_ = true;
  controller_.Start(std::move(selection), settings, *this);
}

// The run may end while the question is up: then the question closes unanswered (No), and the
// end is handled once it is down.
bool TFrmMain::AskToCancel() {
  cancelQuestionOpen_ = true;
  const DialogAnswer answer = Ask(QStringLiteral("取得処理を中断します。\nよろしいですか？"),
                                  QStringLiteral("中断確認"), DefaultAnswer::Yes, Stacking::Normal);
  cancelQuestionOpen_ = false;
  if (endWaitsForQuestion_) {
    endWaitsForQuestion_ = false;
    btnCancelClick();
    return false;
  }
  return answer == DialogAnswer::Yes;
}

void TFrmMain::btnCancelClick() {
  if (fetchStatus_ == RunState::Running && controller_.Running()) {
    if (!AskToCancel()) return;
    fetchStatus_ = RunState::Cancelling;
    if (waitingForWorker_) controller_.RequestStop(StopReason::Cancel);
    return;
  }
  // The worker's final call, or a further Cancel click that stops the window waiting for it.
  waitingForWorker_ = false;
  ReportOutcome();
}

void TFrmMain::ReportOutcome() {
  const RunState state = fetchStatus_;
  RestoreCursor();
  switch (state) {
    case RunState::Running:
      ReportEndOfRun();
      break;
    case RunState::Closing:
      // No longer a running fetch for the close check.
      btnCancel->setEnabled(false);
      SetStatusText(EndStatusLine(state));
      SaveSettings();
      QCoreApplication::exit(0);
      return;
    case RunState::Idle:
    case RunState::Cancelling:
      break;
  }
  RestoreWindow(EndStatusLine(state));
  // A worker the window no longer waits for reports its end again once it has ended.
  if (fetchStatus_ == state && !controller_.Running()) fetchStatus_ = RunState::Idle;
}

// The worker's final call: its report is complete.
void TFrmMain::ReportEndOfRun() {
  const FetchReport report = controller_.Report();
  switch (report.outcome) {
    case FetchOutcome::NoStores:
    case FetchOutcome::OutputFailed:
    case FetchOutcome::SiteUnreachable: {
      const OutcomeMessage message = MessageFor(report);
      ShowMessage(QString::fromStdString(message.text), QString::fromStdString(message.title));
      return;
    }
    default:
      RememberLastFile(report);
      AskToOpenOutput(report);
  }
}

// What the file holds once the run is over. A worker the window no longer waits for is still
// writing: its count is not known yet.
QString TFrmMain::EndStatusLine(RunState state) const {
  if (state == RunState::Running) {
    const FetchReport report = controller_.Report();
    switch (report.outcome) {
      case FetchOutcome::OutputFailed:
      case FetchOutcome::SiteUnreachable:
        return {};  // the box has said what went wrong
      default:
        // A run with gaps never reads as done.
        const QString label = report.outcome == FetchOutcome::Incomplete
                                  ? QStringLiteral("一部未取得: %1件")
                                  : QStringLiteral("完了: %1件");
        return label.arg(QString::fromStdString(GroupedNumber(report.figures.rowsWritten)));
    }
  }
  if (controller_.Running()) return QStringLiteral("中断しました");
  return QStringLiteral("中断: %1件を保存しました")
      .arg(QString::fromStdString(GroupedNumber(controller_.Report().figures.rowsWritten)));
}

// The figures come first, so a run with gaps never reads as a plain success.
void TFrmMain::AskToOpenOutput(const FetchReport& report) {
  QApplication::beep();
  QApplication::alert(this);
  const QString figures = QString::fromStdString(FiguresLine(report.figures));
  const QString file = FromPath(outputPath_.filename());
  // The outcome's own first sentence: a run with gaps never says it is done.
  const std::string message = MessageFor(report).text;
  const QString sentence = QString::fromStdString(message.substr(0, message.find('\n')));
  if (Ask(QStringLiteral("%1（%2）\n%3%4\n保存したファイルを開きますか？")
              .arg(figures, file, ChangesSinceLastFile(), sentence),
          QStringLiteral("処理確認"), DefaultAnswer::Yes, Stacking::Topmost) != DialogAnswer::Yes) {
    return;
  }
  std::error_code error;
  if (std::filesystem::exists(outputPath_, error)) {
    if (dialogs_.OpenWithDesktop(FromPath(outputPath_)) == Opening::Failed) {
      ShowMessage(
          QStringLiteral("「%1」を開けませんでした。\n開くプログラムがないか、起動できません。"
                         "\n保存先: %2")
              .arg(file, FromPath(outputPath_.parent_path())),
          QStringLiteral("Error"));
    }
  } else {
    ShowMessage(QStringLiteral("該当するファイルが見つかりませんでした。"),
                QStringLiteral("Error"));
  }
}

// An earlier file that cannot be read or lists another chain is left out quietly: the run itself
// does not depend on it.
void TFrmMain::CompareWithLastFile(FetchSelection& selection) {
  comparison_.reset();
  const WindowSettings settings = WindowSettings::Load(folder_);
  const std::string last = settings.Get(LastFileKey(selection.chain));
  std::error_code error;
  if (last.empty() || !std::filesystem::is_regular_file(last, error)) return;
  Result<StoreFile> earlier = ReadEarlierFile(last, selection.chain, settings.Compare());
  if (!earlier) return;
  comparison_ = std::make_shared<ComparisonSink>();
  selection.wrapOutput = CompareRunWith(std::move(earlier).Value(), selection.format, comparison_);
}

void TFrmMain::RememberLastFile(const FetchReport& report) {
  std::error_code error;
  KeepSettings({{LastFileKey(report.figures.chain),
                 std::filesystem::absolute(outputPath_, error).string()}});
}

// "前回（YYYY/MM/DD）から 新規N件・閉店M件・変更K件" and a line break, then the report file's
// name and a line break when one was written beside the output; or nothing.
QString TFrmMain::ChangesSinceLastFile() const {
  const std::optional<RunComparison> found = comparison_ ? comparison_->Get() : std::nullopt;
  if (!found || !found->earlierDate) return {};
  QString lines = QString::fromStdString(ChangesSinceLine(*found->earlierDate, found->counts)) +
                  QLatin1Char('\n');
  if (!found->reportPath.empty() && found->error.empty())
    lines += QStringLiteral("変更点の一覧: %1\n").arg(FromPath(found->reportPath.filename()));
  return lines;
}

void TFrmMain::RestoreCursor() {
  if (!cursorSaved_) return;
  cursorSaved_ = false;
  QApplication::restoreOverrideCursor();
}

void TFrmMain::RestoreWindow(const QString& statusLine) {
  if (taskbarAvailable_) SetTaskbarProgressState(tbpsNone);
  minutesShown_.reset();
  prgBar->setToolTip(QString());
  prgBar->resetFormat();
  SetStatusText(statusLine);
  prgBar->setValue(0);
  for (QWidget* control : {static_cast<QWidget*>(chkArea), static_cast<QWidget*>(lstArea),
                           static_cast<QWidget*>(rdShop1), static_cast<QWidget*>(rdShop2),
                           static_cast<QWidget*>(rdShop3)}) {
    control->setEnabled(true);
  }
  // A worker the window stopped waiting for still uses the worker files: no new fetch yet.
  btnAction->setEnabled(!controller_.Running());
  btnCancel->setEnabled(false);
}

void TFrmMain::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      btnCancel->isEnabled()) {
    btnCancel->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TFrmMain::RunOnWindowThread(const std::function<void()>& call) {
  if (windowGoingAway_.load()) return;
  QMetaObject::invokeMethod(
      this,
      [this, &call] {
        if (!windowGoingAway_.load()) call();
      },
      Qt::BlockingQueuedConnection);
}

// The bar shows the share of the whole run in thousandths, not the prefectures started.
void TFrmMain::BeginProgress(int /*prefectureTotal*/) {
  RunOnWindowThread([this] {
    prgBar->setRange(0, kRunProgressScale);
    prgBar->setValue(0);
  });
}

void TFrmMain::StepPrefectureProgress() {}

void TFrmMain::ReportRunProgress(int permille) {
  RunOnWindowThread([this, permille] { ShowRunProgress(permille); });
}

void TFrmMain::ShowRunProgress(int permille) {
  if (permille == prgBar->value()) return;
  prgBar->setValue(permille);
  if (taskbarAvailable_) {
    SetTaskbarProgressValue(static_cast<std::uint64_t>(prgBar->value()),
                            static_cast<std::uint64_t>(prgBar->maximum()));
  }
}

void TFrmMain::ReportStoreProgress(const std::string& statusText) {
  ReportStoreProgressAndTimeLeft(statusText, std::nullopt);
}

void TFrmMain::ReportStoreProgressAndTimeLeft(const std::string& statusText,
                                              std::optional<int> minutesLeft) {
  const std::string utf8 = ToUtf8(statusText);
  const QString text =
      QString::fromStdString(minutesLeft ? StatusWithTimeLeft(utf8, *minutesLeft) : utf8);
  RunOnWindowThread([this, &text, minutesLeft] {
    SetStatusText(text);
    ShowTimeLeft(minutesLeft);
  });
}

// The estimate also on the progress bar and, as a count, on the launcher; both change only when
// the minutes do.
void TFrmMain::ShowTimeLeft(std::optional<int> minutesLeft) {
  if (minutesLeft == minutesShown_) return;
  minutesShown_ = minutesLeft;
  const QString text = minutesLeft ? QString::fromStdString(TimeLeftText(*minutesLeft)) : QString();
  prgBar->setToolTip(text);
  prgBar->setFormat(text.isEmpty() ? QStringLiteral("%p%") : QStringLiteral("%p% ") + text);
  if (taskbarAvailable_) SetTaskbarCount(minutesLeft);
}

void TFrmMain::NotifyFetchEnded() {
  std::uint64_t generation = 0;
  RunOnWindowThread([this, &generation] {
    generation = controller_.Generation();
    FetchEnded();
  });
  if (generation == 0) return;
  // The worker still runs until this call returns: free it later, from the queue.
  QMetaObject::invokeMethod(
      this, [this, generation] { controller_.Release(generation); }, Qt::QueuedConnection);
}

void TFrmMain::FetchEnded() {
  if (cancelQuestionOpen_) {
    endWaitsForQuestion_ = true;
    dialogs_.CloseOpenMessage();
    return;
  }
  btnCancelClick();
}

}  // namespace tovanel
