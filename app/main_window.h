// Uniquarn: the main window TFrmMain. It holds the user's two choices (chain and prefectures),
// keeps them in db/qrn.ini, checks for the database at start-up, starts, cancels and ends a
// fetch, and shows its progress. The worker's callbacks (FetchHost) run here on the window's
// thread while the worker waits.
#pragma once

#include <QEvent>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/user_dialogs.h"
#include "common/ini_file.h"
#include "common/pause.h"
#include "data/database.h"
#include "fetch/data_folder.h"
#include "fetch/fetch_controller.h"
#include "fetch/output_format.h"
#include "fetch/store_chain.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tovanel {

class TVistaAltFix;
class ComparisonSink;

// The window's status word of a fetch; only the window writes it.
enum FetchStatusValue : int {
  Started = 0,  // as an outcome: ended normally with rows
  NoStores = 1,
  Cancelled = 2,
  CloseRequested = 5,
  Closing = 6,
  WriteFailed = 7,
  SiteUnreachable = 9,
};

// The private start-up message the window posts to itself once it is visible.
inline constexpr QEvent::Type UM_STARTUP = static_cast<QEvent::Type>(QEvent::User + 100);

// The output path with the format's extension appended unless the name already ends in it, in
// any letter case.
std::filesystem::path WithExtension(const std::filesystem::path& path, OutputFormat format);
// The format a typed name asks for by its extension (any letter case): ".xlsx" and ".geojson"
// those, ".csv" the chosen CSV type or else the Shift_JIS CSV; none for any other name.
std::optional<OutputFormat> FormatOfTypedName(const std::filesystem::path& path,
                                              OutputFormat chosen);

// The format of a file type the save dialog offered; the default for any other text.
OutputFormat FormatOfFileType(const QString& fileType);

class TFrmMain final : public QWidget, public FetchHost {
  Q_OBJECT

 public:
  TFrmMain(const DataFolder& folder, UserDialogs& dialogs, Pauser& pauser,
           QWidget* parent = nullptr);
  // Waits for a worker that still runs, so the file is closed and the temporary files are gone.
  ~TFrmMain() override;

  // Controls, named as on the form; the window owns them.
  QGroupBox* GroupBox1 = nullptr;
  QRadioButton* rdShop1 = nullptr;
  QRadioButton* rdShop2 = nullptr;
  QRadioButton* rdShop3 = nullptr;
  QCheckBox* chkArea = nullptr;
  QListWidget* lstArea = nullptr;
  QPushButton* btnAction = nullptr;
  QPushButton* btnCancel = nullptr;
  QLabel* lblStatus = nullptr;
  QProgressBar* prgBar = nullptr;
  QPushButton* btnUpdateArea = nullptr;

  // The database connection and its query; opened by their first statement.
  TDbConnection Adocn;

  void LoadSettings();
  void SaveSettings();
  void StartupCheck();
  void chkAreaClick();
  void lstAreaClickCheck();
  void btnActionClick();
  void btnCancelClick();
  void btnUpdateAreaClick();
  // Whether the window may close now.
  bool FormCloseQuery();

  StoreChain SelectedChain() const;
  int FetchStatus() const { return fetchStatus_; }
  bool FetchRunning() const { return controller_.Running(); }
  // The worker of the current fetch; null once the window has stopped waiting for it.
  TMyThread* Worker() const { return waitingForWorker_ ? controller_.Worker() : nullptr; }
  // True while a worker object exists, also one the window no longer waits for.
  bool WorkerAlive() const { return controller_.WorkerAlive(); }
  const std::filesystem::path& OutputPath() const { return outputPath_; }
  OutputFormat OutputFormatChosen() const { return outputFormat_; }
  bool TaskbarAvailable() const { return taskbarAvailable_; }
  bool DatabaseFound() const { return databaseFound_; }
  TVistaAltFix* AltFix() const { return altFix_.get(); }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Esc is Cancel while a run can be cancelled.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  void UpdateChainTabStop();
  void FormCreate();
  void FormShow();

  int TickedCount() const;
  void SetAllTicks(bool ticked);
  void SetChkAreaQuietly(bool checked);
  void SetStatusText(const QString& text);
  // Reads the settings file, lets change alter it and saves it; nothing without a db folder, and
  // a file that cannot be read is left alone, so its other sections are never lost.
  void UpdateSettings(const std::function<void(IniFile&)>& change) const;
  // An OK box; its icon follows from the title.
  void ShowMessage(const QString& text, const QString& title);
  enum class DefaultAnswer { Yes, No };
  enum class Stacking { Topmost, Normal };
  DialogAnswer Ask(const QString& text, const QString& title, DefaultAnswer preselected,
                   Stacking stacking);

  bool AskOutputFile();
  FetchSelection CurrentSelection() const;
  ResumeMode AskToResume();
  SaveFileRequest SaveRequest() const;
  void RememberOutputChoice(const std::filesystem::path& folder);
  bool ConfirmOverwrite();
  void LockControls();
  void StartWorker();
  bool AskToCancel();
  void ReportOutcome(int status);
  void AskToOpenOutput(const FetchReport& report);
  void RestoreWindow(const QString& statusLine);
  QString EndStatusLine(int status) const;
  void RestoreCursor();
  // The chain's file of the last run (db/qrn.ini [Config] LastFile0..2): the next run of the
  // chain compares its rows with it while that file is still there.
  void CompareWithLastFile(FetchSelection& selection);
  void RememberLastFile(const FetchReport& report);
  QString ChangesSinceLastFile() const;

  // FetchHost: called on the worker thread.
  void BeginProgress(int prefectureTotal) override;
  void StepPrefectureProgress() override;
  void ReportRunProgress(int permille) override;
  void ReportStoreProgress(const std::string& statusText) override;
  void ReportStoreProgressAndTimeLeft(const std::string& statusText,
                                      std::optional<int> minutesLeft) override;
  void ShowTimeLeft(std::optional<int> minutesLeft);
  void NotifyFetchEnded() override;
  void RunOnWindowThread(const std::function<void()>& call);
  void ShowRunProgress(int permille);
  void FetchEnded();

  const DataFolder folder_;
  UserDialogs& dialogs_;
  Pauser& pauser_;
  std::unique_ptr<TVistaAltFix> altFix_;
  QMetaObject::Connection chkAreaClickHandler_;

  bool taskbarAvailable_ = false;
  bool databaseFound_ = false;
  bool startupPosted_ = false;
  std::filesystem::path databasePath_;
  std::filesystem::path outputPath_;
  OutputFormat outputFormat_ = OutputFormat::ShiftJisCsv;
  ResumeMode resume_ = ResumeMode::StartAfresh;
  std::optional<int> minutesShown_;

  int fetchStatus_ = Started;
  FetchController controller_;
  bool cursorSaved_ = false;
  // From the start to the hand-over to ReportOutcome.
  bool waitingForWorker_ = false;
  // The cancel question is up; the run's end, if it comes meanwhile, waits for it to close.
  bool cancelQuestionOpen_ = false;
  bool endWaitsForQuestion_ = false;
  std::atomic<bool> windowGoingAway_{false};
  // What the current run found against the chain's last file; null when it compares nothing.
  std::shared_ptr<ComparisonSink> comparison_;
};

}  // namespace tovanel
