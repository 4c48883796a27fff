#include "UUpdateClient.h"

#include "DebugLog.h"
#include "GuardedCall.h"
#include "FileUtil.h"
#include "GbkText.h"
#include "IniFile.h"
#include "MemoryStream.h"
#include "ProgramNames.h"
#include "foundation/MessageBoxService.h"
#include "records/USoftDistribution.h"
#include "UUpdateFiles.h"
#include "UUpdateItems.h"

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

TfrmUpdateClient::TfrmUpdateClient(TUpdateClientOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FOptions(std::move(options)) {
  FProgramDir = FOptions.ProgramDir.empty() ? GetAppDir() : FOptions.ProgramDir;
  if (!FOptions.Launcher) FOptions.Launcher = std::make_shared<TProcessLauncher>();
  FUpdateItems = std::make_unique<TUpdateItems>();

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

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, kUpdateWindowWidth, kUpdateWindowHeight);
  Image1->setScaledContents(true);
  Image1->setPixmap(QPixmap(kDesignPicture));

  Label1 = new QLabel(kDesignNotice, this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(10, kUpdateWindowHeight - 64, kUpdateWindowWidth - 20, 18);

  Label2 = new QLabel(kStatusChecking, this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(10, kUpdateWindowHeight - 40, kUpdateWindowWidth - 20, 18);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(0, kUpdateWindowHeight - 16, kUpdateWindowWidth, 16);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setSingleShot(true);
  Timer1->setInterval(FOptions.StartDelayMs);
  connect(Timer1, &QTimer::timeout, this, &TfrmUpdateClient::Timer1Timer);

  FtpClient.SetLimits(FOptions.FtpLimits);
  FtpClient.OnWorkBegin = [this] { FtpClientWorkBegin(); };
  FtpClient.OnWork = [this](std::int64_t n) { FtpClientWork(n); };
  FtpClient.OnWorkEnd = [this] { FtpClientWorkEnd(); };
  FtpClient.OnIdle = [this] { PumpMessages(); };

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  FormCreate();
}

TfrmUpdateClient::~TfrmUpdateClient() = default;

void TfrmUpdateClient::FormCreate() {
  std::string error;
  bool loaded = false;
  FDistribution = std::make_unique<TSoftDistribution>();
  GuardedCall("TfrmUpdateClient.FormCreate", [&] {
    loaded = FDistribution->LoadDistributionFile(JoinPath({FProgramDir, kDistributionFile}), error);
  });
  if (!loaded) {
    // Without the company settings there is nothing to update from: the
    // window stays as designed and only closing it is left.
    FRunState = TRunState::Unusable;
    if (error.empty()) error = "Cannot read " + std::string(kDistributionFile);
    QTimer::singleShot(0, this,
                       [this, error] { GuardedCall("TfrmUpdateClient.FormCreate", [&] { ShowInfo(this, error); }); });
    return;
  }

  if (!FDistribution->ImgSoftTitle.isNull())
    Image1->setPixmap(QPixmap::fromImage(FDistribution->ImgSoftTitle));
  const QString title = GbkToQString(FDistribution->SoftName);
  QGuiApplication::setApplicationDisplayName(title);
  setWindowTitle(title);
  Label1->setText(kNoticePrefix + GbkToQString(FDistribution->CompanyName));

  const TIniFile settings(JoinPath({FProgramDir, kUpdaterSettingsFile}));
  FtpUserName = settings.ReadString(kUpdaterSettingsSection, "FtpUserName", "");
  FtpPassword = settings.ReadString(kUpdaterSettingsSection, "FtpPassword", "");
  FHaveFtpLogin = !FtpUserName.empty();

  Timer1->start();
}

void TfrmUpdateClient::Timer1Timer() {
  Timer1->stop();
  if (FRunState != TRunState::Waiting) return;
  GuardedCall("TfrmUpdateClient.Timer1Timer", [&] { RunUpdate(); });
}

void TfrmUpdateClient::RunUpdate() {
  FRunState = TRunState::Running;
  bool checked = false;
  GuardedCall("TfrmUpdateClient.CheckForUpdate", [&] { checked = CheckForUpdate(); });
  if (checked) {
    GuardedCall("TfrmUpdateClient.DownloadUpdateFiles", [&] { DownloadUpdateFiles(); });
  }
  ShowStatus(kStatusFinished);
  StartTerminal();
  FRunState = TRunState::Finished;
  emit RunFinished();
}

bool TfrmUpdateClient::ProgramPresent(const char* program) const {
  return FileExists(JoinPath({FProgramDir, ProgramFile(program)}));
}

std::string TfrmUpdateClient::UpdateListName() const {
  if (ProgramPresent(kProgramAdmin)) return FDistribution->AdminUpdateFile;
  if (ProgramPresent(kProgramTerminal)) return FDistribution->ClientUpdateFile;
  return FDistribution->ManageUpdateFile;
}

bool TfrmUpdateClient::CheckForUpdate() {
  FtpClient.SetUserName(FtpUserName);
  FtpClient.SetPassword(FtpPassword);
  FtpClient.SetHost(FDistribution->UpdateHost);
  FtpClient.SetPort(FDistribution->UpdatePort);
  ShowStatus(kStatusChecking);
  if (!FHaveFtpLogin) {
    WriteLogFmt("TfrmUpdateClient.CheckForUpdate: no FTP log-in in %s", kUpdaterSettingsFile);
    return false;
  }
  if (!FtpClient.Connect()) {
    WriteLogFmt("TfrmUpdateClient.CheckForUpdate: %s", FtpClient.LastError());
    return false;
  }
  const std::string listName = UpdateListName();
  FFileSize = FtpClient.Size(listName);
  if (FFileSize <= 0) return true;  // no list, an empty one, or no SIZE: nothing to update
  std::string bytes;
  if (!FtpClient.Get(listName, bytes, kMaxUpdateListBytes)) {
    WriteLogFmt("TfrmUpdateClient.CheckForUpdate: %s", FtpClient.LastError());
    return false;
  }
  TMemoryStream stream(std::move(bytes));
  FUpdateItems->LoadFromStream(stream);  // a broken record ends the list; the ones before it count
  return true;
}

bool TfrmUpdateClient::DownloadUpdateFiles() {
  ShowStatus(kStatusCheckFiles);
  for (int i = 0; i < FUpdateItems->Count(); ++i) {
    // A copy: the list stays as it is, whatever runs while the file is fetched.
    const std::shared_ptr<TUpdateItem> item = FUpdateItems->Items(i);
    if (!UpdateOneFile(*item)) return false;
  }
  return true;
}

bool TfrmUpdateClient::UpdateOneFile(const TUpdateItem& item) {
  const std::string remoteName = UpdateRemoteName(item.SourcePath, item.FileName);
  std::string localPath;
  if (!UpdateLocalPath(FProgramDir, item.DesPath, item.FileName, localPath)) {
    WriteLogFmt("TfrmUpdateClient.UpdateOneFile: refused path \"%s\" \"%s\", item skipped", item.DesPath,
                item.FileName);
    return true;
  }
  if (SameCheckSum(GetFileMD5(localPath), item.CheckSum)) return true;  // up to date

  FFileSize = FtpClient.Size(remoteName);
  if (FFileSize <= 0) {
    // No answer is not "nothing on the server": the file cannot be fetched,
    // and a stalled server would cost a time-out for every later item.
    if (FtpClient.LinkFailed()) {
      WriteLogFmt("TfrmUpdateClient.UpdateOneFile: %s", FtpClient.LastError());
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
  const TFtpClient::TSink sink = [&writer](std::string_view bytes) { return writer.Write(bytes); };
  if (!FtpClient.Get(remoteName, sink, kMaxUpdateFileBytes)) {
    WriteLogFmt("TfrmUpdateClient.UpdateOneFile: %s", FtpClient.LastError());
    return false;
  }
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

void TfrmUpdateClient::ShowStatus(const QString& text) {
  Label2->setText(text);
  PumpMessages();
}

void TfrmUpdateClient::PumpMessages() { QCoreApplication::processEvents(); }

void TfrmUpdateClient::FtpClientWorkBegin() {
  FProgressUnit = FFileSize > INT_MAX ? FFileSize / INT_MAX + 1 : 1;
  ProgressBar1->setRange(0, static_cast<int>(std::max<std::int64_t>(FFileSize, 0) / FProgressUnit));
  ProgressBar1->setValue(0);
  ProgressBar1->show();
}

void TfrmUpdateClient::FtpClientWork(std::int64_t bytes) {
  const std::int64_t step = std::min<std::int64_t>(bytes / FProgressUnit, ProgressBar1->maximum());
  ProgressBar1->setValue(static_cast<int>(std::max<std::int64_t>(step, 0)));
  PumpMessages();
}

void TfrmUpdateClient::FtpClientWorkEnd() { ProgressBar1->setValue(0); }

void TfrmUpdateClient::StartTerminal() {
  const char* program = ProgramPresent(kProgramAdmin)     ? kProgramAdmin
                        : ProgramPresent(kProgramManager) ? kProgramManager
                                                          : kProgramTerminal;
  const std::string path = JoinPath({FProgramDir, ProgramFile(program)});
  bool started = false;
  GuardedCall("TfrmUpdateClient.StartTerminal",
              [&] { started = FOptions.Launcher->Start(path, {kStartSwitchUpdater}); });
  if (!started) WriteLogFmt("TfrmUpdateClient.StartTerminal: cannot start %s", ProgramFile(program));
  EndApplication();
}

void TfrmUpdateClient::EndApplication() {
  if (FOptions.EndApplication)
    FOptions.EndApplication();
  else
    QCoreApplication::quit();
}

void TfrmUpdateClient::closeEvent(QCloseEvent* event) {
  event->accept();
  if (FRunState == TRunState::Running) return;  // hidden; the run goes on to its end
  Timer1->stop();
  if (FRunState != TRunState::Finished) {
    FRunState = TRunState::Finished;  // no run any more
    EndApplication();
  }
}
