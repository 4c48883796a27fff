// The updater's window and its run.
//
// The window shows the software title picture of the distribution file, a
// notice with the company's name, a status line and a progress bar. About a
// second after it is created it runs once: log in to the update server named
// in the distribution file, choose and fetch the update list, bring every
// listed file whose MD5 differs up to date, then start the terminal (or the
// administration or manager program when present) with "-ZQVUM" and end the
// application. Every run that gets going ends with that start, whatever
// failed before. Closing the window during the run hides it; the run goes on.
//
// Everything runs on the user-interface thread: the FTP calls block and keep
// the window alive by processing pending events from their progress.
#pragma once

#include "updater/UFtpClient.h"
#include "updater/UTerminalLauncher.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QTimer;
class TSoftDistribution;
class TUpdateItem;
class TUpdateItems;

// The run starts this long after the window is created.
inline constexpr int kUpdateStartDelayMs = 1000;
inline constexpr int kUpdateWindowWidth = 395;
inline constexpr int kUpdateWindowHeight = 307;

// The FTP log-in of the update server, beside the updater in the program
// folder: section [Ftp] with the keys FtpUserName and FtpPassword.
inline constexpr const char* kUpdaterSettingsFile = "zqvtum.ini";
inline constexpr const char* kUpdaterSettingsSection = "Ftp";

// Status texts of the run.
inline constexpr const char* kStatusChecking = "Checking for application update...";
inline constexpr const char* kStatusCheckFiles = "Check update files...";
inline constexpr const char* kStatusFinished = "Check finished.";

// What the window needs from outside; tests replace each piece.
struct TUpdateClientOptions {
  std::string ProgramDir;                       // the program folder (UTF-8); empty: the updater's own
  std::shared_ptr<ITerminalLauncher> Launcher;  // null: a detached process
  TFtpLimits FtpLimits;
  int StartDelayMs = kUpdateStartDelayMs;
  std::function<void()> EndApplication;  // empty: QCoreApplication::quit
};

class TfrmUpdateClient : public QWidget {
  Q_OBJECT

 public:
  enum class TRunState {
    Waiting,   // created, the run not yet started
    Unusable,  // the distribution file could not be read: no run ever
    Running,
    Finished,
  };

  explicit TfrmUpdateClient(TUpdateClientOptions options = {}, QWidget* parent = nullptr);
  ~TfrmUpdateClient() override;

  // The whole run: check, download when the check succeeded, "Check
  // finished.", start of the terminal.
  void RunUpdate();
  // Logs in and loads the update list; false when the log-in or the
  // retrieval of the list failed. A missing or empty list is no failure.
  bool CheckForUpdate();
  // Every list item in order; the first failure stops the loop (false).
  bool DownloadUpdateFiles();
  // Brings one file up to date; true when it is, or when the item is skipped
  // (unsafe path, nothing on the server).
  bool UpdateOneFile(const TUpdateItem& item);
  // Sets the status line and lets pending events run.
  void ShowStatus(const QString& text);
  // Starts the family's program with "-ZQVUM" and ends the application.
  void StartTerminal();

  TRunState RunState() const { return m_RunState; }
  const TUpdateItems& UpdateItems() const { return *m_UpdateItems; }
  const std::string& ProgramDir() const { return m_ProgramDir; }

 signals:
  // The run has ended and the terminal has been started.
  void RunFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void Timer1Timer();
  void FtpClientWorkBegin();
  void FtpClientWork(std::int64_t bytes);
  void FtpClientWorkEnd();
  void PumpMessages();
  void EndApplication();
  bool ProgramPresent(const char* program) const;
  std::string UpdateListName() const;

  TUpdateClientOptions m_Options;
  std::string m_ProgramDir;

  QLabel* m_Image1 = nullptr;
  QLabel* m_Label1 = nullptr;
  QLabel* m_Label2 = nullptr;
  QProgressBar* m_ProgressBar1 = nullptr;
  QTimer* m_Timer1 = nullptr;
  TFtpClient m_FtpClient;

  std::unique_ptr<TSoftDistribution> m_Distribution;
  std::unique_ptr<TUpdateItems> m_UpdateItems;
  // Size of the latest SIZE reply: the progress bar's maximum.
  std::int64_t m_FileSize = 0;
  // Bytes per progress step, so that sizes beyond the bar's int range fit.
  std::int64_t m_ProgressUnit = 1;

  std::string m_FtpUserName;
  std::string m_FtpPassword;
  bool m_HaveFtpLogin = false;

  TRunState m_RunState = TRunState::Waiting;
};
