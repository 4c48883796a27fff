/*
 * Builds the window, then drives one update run from a single-shot timer: the settings loaded at
 * creation feed the FTP log-in, the fetched list fills m_UpdateItems, and each item is compared,
 * fetched and swapped in. The FTP client calls back into the progress methods, which pump events,
 * so handlers such as closeEvent can run in the middle of a transfer; m_RunState tells them what
 * is going on. Size must come before Get, because m_FileSize scales the progress bar. Failures are
 * logged and cut the run short, but it still reaches StartTerminal.
 */
#include "updater/UUpdateClient.h"

#include "foundation/DebugLog.h"
#include "foundation/GuardedCall.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/IniFile.h"
#include "foundation/MemoryStream.h"
#include "foundation/ProgramNames.h"
#include "foundation/MessageBoxService.h"
#include "records/USoftDistribution.h"
#include "updater/UUpdateFiles.h"
#include "updater/UUpdateItems.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>

// The window's own picture lives in a resource of this static library, which
// must be registered by name before its first use.
static void InitUpdaterResources() { Q_INIT_RESOURCE(updater); }

namespace {

constexpr const char* kDesignPicture = ":/updater/UpdateTitle.png";
// The notice line ends with the company's name.
constexpr const char* kNoticePrefix = "Software updates are provided by ";
constexpr const char* kDesignNotice = "Software update";

}  // namespace

// FormCreate comes last because it fills the labels and starts the timer made here. The image
// label is created first so that its later siblings are stacked above it.
TfrmUpdateClient::TfrmUpdateClient(TUpdateClientOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_Options(std::move(options)) {
  m_ProgramDir = m_Options.ProgramDir.empty() ? GetAppDir() : m_Options.ProgramDir;
  if (!m_Options.Launcher) m_Options.Launcher = std::make_shared<TProcessLauncher>();
  m_UpdateItems = std::make_unique<TUpdateItems>();

  // Must precede the first use of a ":/updater/" path, or the design picture would not be found.
  InitUpdaterResources();
  setObjectName("frmUpdateClient");
  setWindowTitle("Update");
  setFixedSize(kUpdateWindowWidth, kUpdateWindowHeight);
  QFont font;
  font.setFamilies({"DejaVu Sans", "WenQuanYi Micro Hei"});
  font.setPointSize(9);
  setFont(font);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  m_Image1 = new QLabel(this);
  m_Image1->setObjectName("Image1");
  m_Image1->setGeometry(0, 0, kUpdateWindowWidth, kUpdateWindowHeight);
  m_Image1->setScaledContents(true);
  m_Image1->setPixmap(QPixmap(kDesignPicture));

  m_Label1 = new QLabel(kDesignNotice, this);
  m_Label1->setObjectName("Label1");
  m_Label1->setGeometry(10, kUpdateWindowHeight - 64, kUpdateWindowWidth - 20, 18);

  m_Label2 = new QLabel(kStatusChecking, this);
  m_Label2->setObjectName("Label2");
  m_Label2->setGeometry(10, kUpdateWindowHeight - 40, kUpdateWindowWidth - 20, 18);

  m_ProgressBar1 = new QProgressBar(this);
  m_ProgressBar1->setObjectName("ProgressBar1");
  m_ProgressBar1->setGeometry(0, kUpdateWindowHeight - 16, kUpdateWindowWidth, 16);
  m_ProgressBar1->setTextVisible(false);
  m_ProgressBar1->hide();

  m_Timer1 = new QTimer(this);
  m_Timer1->setObjectName("Timer1");
  m_Timer1->setSingleShot(true);
  m_Timer1->setInterval(m_Options.StartDelayMs);
  connect(m_Timer1, &QTimer::timeout, this, &TfrmUpdateClient::Timer1Timer);

  // The callbacks capture this without a guard. That holds because the client is a member, and its
  // destructor turns progress reports off before closing the connection.
  m_FtpClient.SetLimits(m_Options.FtpLimits);
  m_FtpClient.OnWorkBegin = [this] { FtpClientWorkBegin(); };
  m_FtpClient.OnWork = [this](std::int64_t n) { FtpClientWork(n); };
  m_FtpClient.OnWorkEnd = [this] { FtpClientWorkEnd(); };
  m_FtpClient.OnIdle = [this] { PumpMessages(); };

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  FormCreate();
}

// Defined here, where the types held by the unique_ptr members are complete; the header only
// forward-declares them.
TfrmUpdateClient::~TfrmUpdateClient() = default;

// Loads the distribution file and the log-in, then arms the timer. Only the path that loaded the
// file starts it, so an Unusable window never begins a run by itself.
void TfrmUpdateClient::FormCreate() {
  std::string error;
  bool loaded = false;
  m_Distribution = std::make_unique<TSoftDistribution>();
  GuardedCall("TfrmUpdateClient.FormCreate", [&] {
    loaded = m_Distribution->LoadDistributionFile(JoinPath({m_ProgramDir, kDistributionFile}), error);
  });
  if (!loaded) {
    // Without the company settings there is nothing to update from: the
    // window stays as designed and only closing it is left.
    m_RunState = TRunState::Unusable;
    // An exception caught by the guard leaves loaded false and may leave error empty, so a general
    // text stands in.
    if (error.empty()) error = "Cannot read " + std::string(kDistributionFile);
    // Deferred until the event loop runs, so the message does not block the constructor. The text
    // is captured by copy because the local is gone by then, and having this as context drops the
    // call if the window is destroyed first.
    QTimer::singleShot(0, this,
                       [this, error] { GuardedCall("TfrmUpdateClient.FormCreate", [&] { ShowInfo(this, error); }); });
    return;
  }

  if (!m_Distribution->ImgSoftTitle.isNull()) m_Image1->setPixmap(QPixmap::fromImage(m_Distribution->ImgSoftTitle));
  const QString title = GbkToQString(m_Distribution->SoftName);
  QGuiApplication::setApplicationDisplayName(title);
  setWindowTitle(title);
  m_Label1->setText(kNoticePrefix + GbkToQString(m_Distribution->CompanyName));

  const TIniFile settings(JoinPath({m_ProgramDir, kUpdaterSettingsFile}));
  m_FtpUserName = settings.ReadString(kUpdaterSettingsSection, "FtpUserName", "");
  m_FtpPassword = settings.ReadString(kUpdaterSettingsSection, "FtpPassword", "");
  // A missing user name does not stop the run: CheckForUpdate fails on it later, and the terminal
  // is still started.
  m_HaveFtpLogin = !m_FtpUserName.empty();

  m_Timer1->start();
}

void TfrmUpdateClient::Timer1Timer() {
  m_Timer1->stop();
  // Closing the window before the delay is over sets Finished, so a time-out that still arrives
  // starts nothing.
  if (m_RunState != TRunState::Waiting) return;
  GuardedCall("TfrmUpdateClient.Timer1Timer", [&] { RunUpdate(); });
}

// Each stage has its own guard, so an exception in one cannot skip the start of the terminal. If
// the check throws, checked stays false and the download is left out.
void TfrmUpdateClient::RunUpdate() {
  // Set before anything pumps events, so that a close during the run only hides the window.
  m_RunState = TRunState::Running;
  bool checked = false;
  GuardedCall("TfrmUpdateClient.CheckForUpdate", [&] { checked = CheckForUpdate(); });
  if (checked) {
    GuardedCall("TfrmUpdateClient.DownloadUpdateFiles", [&] { DownloadUpdateFiles(); });
  }
  ShowStatus(kStatusFinished);
  StartTerminal();
  // Still reached after StartTerminal with the default ending, since quit only asks the event loop
  // to leave.
  m_RunState = TRunState::Finished;
  emit RunFinished();
}

bool TfrmUpdateClient::ProgramPresent(const char* program) const {
  return FileExists(JoinPath({m_ProgramDir, ProgramFile(program)}));
}

// The first program found decides: administration, then terminal, else the manager's list.
// StartTerminal looks for the manager before the terminal, so a folder holding just those two uses
// the client list but starts the manager.
std::string TfrmUpdateClient::UpdateListName() const {
  if (ProgramPresent(kProgramAdmin)) return m_Distribution->AdminUpdateFile;
  if (ProgramPresent(kProgramTerminal)) return m_Distribution->ClientUpdateFile;
  return m_Distribution->ManageUpdateFile;
}

bool TfrmUpdateClient::CheckForUpdate() {
  m_FtpClient.SetUserName(m_FtpUserName);
  m_FtpClient.SetPassword(m_FtpPassword);
  m_FtpClient.SetHost(m_Distribution->UpdateHost);
  m_FtpClient.SetPort(m_Distribution->UpdatePort);
  ShowStatus(kStatusChecking);
  if (!m_HaveFtpLogin) {
    WriteLogFmt("TfrmUpdateClient.CheckForUpdate: no FTP log-in in %s", kUpdaterSettingsFile);
    return false;
  }
  if (!m_FtpClient.Connect()) {
    WriteLogFmt("TfrmUpdateClient.CheckForUpdate: %s", m_FtpClient.LastError());
    return false;
  }
  const std::string listName = UpdateListName();
  // Stored in the member rather than a local because FtpClientWorkBegin reads it when Get starts.
  m_FileSize = m_FtpClient.Size(listName);
  if (m_FileSize <= 0) return true;  // no list, an empty one, or no SIZE: nothing to update
  std::string bytes;
  if (!m_FtpClient.Get(listName, bytes, kMaxUpdateListBytes)) {
    WriteLogFmt("TfrmUpdateClient.CheckForUpdate: %s", m_FtpClient.LastError());
    return false;
  }
  TMemoryStream stream(std::move(bytes));
  m_UpdateItems->LoadFromStream(stream);  // a broken record ends the list; the ones before it count
  return true;
}

// Stops at the first failure; files already replaced by then keep their new content. An empty list
// succeeds at once.
bool TfrmUpdateClient::DownloadUpdateFiles() {
  ShowStatus(kStatusCheckFiles);
  for (int i = 0; i < m_UpdateItems->Count(); ++i) {
    // A copy: the list stays as it is, whatever runs while the file is fetched.
    const std::shared_ptr<TUpdateItem> item = m_UpdateItems->Items(i);
    if (!UpdateOneFile(*item)) return false;
  }
  return true;
}

bool TfrmUpdateClient::UpdateOneFile(const TUpdateItem& item) {
  const std::string remoteName = UpdateRemoteName(item.SourcePath, item.FileName);
  std::string localPath;
  // A refused path counts as handled, so one bad item does not keep the later ones from being
  // updated.
  if (!UpdateLocalPath(m_ProgramDir, item.DesPath, item.FileName, localPath)) {
    WriteLogFmt("TfrmUpdateClient.UpdateOneFile: refused path \"%s\" \"%s\", item skipped", item.DesPath,
                item.FileName);
    return true;
  }
  // Comparing before any FTP call means an unchanged file costs no network traffic.
  if (SameCheckSum(GetFileMD5(localPath), item.CheckSum)) return true;  // up to date

  m_FileSize = m_FtpClient.Size(remoteName);
  if (m_FileSize <= 0) {
    // No answer is not "nothing on the server": the file cannot be fetched,
    // and a stalled server would cost a time-out for every later item.
    if (m_FtpClient.LinkFailed()) {
      WriteLogFmt("TfrmUpdateClient.UpdateOneFile: %s", m_FtpClient.LastError());
      return false;
    }
    return true;  // nothing on the server: the local file stays
  }

  // The file is written beside its old one as it arrives; the old one is
  // replaced only once the whole file is in and matches its digest.
  TUpdateFileWriter writer(localPath);
  if (!writer.Ok()) {
    WriteLogFmt("TfrmUpdateClient.UpdateOneFile: cannot write beside the local file of %s", remoteName);
    return false;
  }
  // A failed write returns false, which makes the client abort the transfer, and Get then reports
  // failure.
  const TFtpClient::TSink sink = [&writer](std::string_view bytes) { return writer.Write(bytes); };
  if (!m_FtpClient.Get(remoteName, sink, kMaxUpdateFileBytes)) {
    WriteLogFmt("TfrmUpdateClient.UpdateOneFile: %s", m_FtpClient.LastError());
    return false;
  }
  // Reached only after a complete transfer; Finish checks the digest and replaces the old file.
  // WriteFailed leaves the switch for the log line below it.
  switch (writer.Finish(item.CheckSum)) {
    case TInstallResult::Installed:
      return true;
    case TInstallResult::DigestMismatch:
      WriteLogFmt("TfrmUpdateClient.UpdateOneFile: %s does not match its CheckSum", remoteName);
      return false;
    case TInstallResult::WriteFailed:
      break;
  }
  WriteLogFmt("TfrmUpdateClient.UpdateOneFile: cannot replace the local file of %s", remoteName);
  return false;
}

// The run blocks the user-interface thread, so without the pump the new text would not be painted
// until a later one.
void TfrmUpdateClient::ShowStatus(const QString& text) {
  m_Label2->setText(text);
  PumpMessages();
}

// Runs handlers inside the caller's stack, including closeEvent, so callers must expect window
// state to change across this call.
void TfrmUpdateClient::PumpMessages() { QCoreApplication::processEvents(); }

void TfrmUpdateClient::FtpClientWorkBegin() {
  // Keeps the maximum within int. For 5,000,000,000 bytes, the division by 2,147,483,647 gives 2,
  // so the unit is 3 and the maximum 1,666,666,666. Sizes up to INT_MAX keep a unit of 1.
  m_ProgressUnit = m_FileSize > INT_MAX ? m_FileSize / INT_MAX + 1 : 1;
  // Both callers of Get return earlier unless the size is positive, so the maximum is at least 1;
  // a range of 0 to 0 would turn the bar into a busy indicator.
  m_ProgressBar1->setRange(0, static_cast<int>(std::max<std::int64_t>(m_FileSize, 0) / m_ProgressUnit));
  m_ProgressBar1->setValue(0);
  m_ProgressBar1->show();
}

void TfrmUpdateClient::FtpClientWork(std::int64_t bytes) {
  // Clamped before the cast to int, since a server may send more than its SIZE reply announced.
  // With a unit of 3, 4,500,000,000 bytes give step 1,500,000,000.
  const std::int64_t step = std::min<std::int64_t>(bytes / m_ProgressUnit, m_ProgressBar1->maximum());
  m_ProgressBar1->setValue(static_cast<int>(std::max<std::int64_t>(step, 0)));
  PumpMessages();
}

// Get calls this after failures too. The bar is emptied but stays visible for the next file.
void TfrmUpdateClient::FtpClientWorkEnd() { m_ProgressBar1->setValue(0); }

void TfrmUpdateClient::StartTerminal() {
  // The terminal is the fallback and is not checked for presence; if it is missing, the start
  // fails and is logged.
  const char* program = ProgramPresent(kProgramAdmin)     ? kProgramAdmin
                        : ProgramPresent(kProgramManager) ? kProgramManager
                                                          : kProgramTerminal;
  const std::string path = JoinPath({m_ProgramDir, ProgramFile(program)});
  bool started = false;
  // An exception from the launcher leaves started false, so it is logged like a refused start and
  // the application still ends.
  GuardedCall("TfrmUpdateClient.StartTerminal",
              [&] { started = m_Options.Launcher->Start(path, {kStartSwitchUpdater}); });
  if (!started) WriteLogFmt("TfrmUpdateClient.StartTerminal: cannot start %s", ProgramFile(program));
  EndApplication();
}

void TfrmUpdateClient::EndApplication() {
  if (m_Options.EndApplication) m_Options.EndApplication();
  else
    QCoreApplication::quit();
}

// Before a run, or when none is possible, closing ends the application. Once Finished, it only
// closes the window, so the ending is not requested twice.
void TfrmUpdateClient::closeEvent(QCloseEvent* event) {
  event->accept();
  if (m_RunState == TRunState::Running) return;  // hidden; the run goes on to its end
  m_Timer1->stop();
  if (m_RunState != TRunState::Finished) {
    m_RunState = TRunState::Finished;  // no run any more
    EndApplication();
  }
}
