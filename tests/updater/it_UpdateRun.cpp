// Whole update runs of the window against a real FTP server on loopback: the
// program folder is compared before and after, the server's command log shows
// what was fetched and that nothing was ever written on the server.
#include "FtpTestServer.h"
#include "UUpdateClient.h"
#include "UpdaterTestUtil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace updtest;

namespace {

const std::string kOldA = "old A bytes";
const std::string kOldB = "old B bytes, kept";
const std::string kOldC = "old C bytes";
const std::string kNewA = Pattern(40000, 11);
const std::string kNewB = Pattern(150000, 12);
const std::string kNewC = Pattern(3000, 13);

class UpdateRunIt : public ::testing::Test {
 protected:
  void SetUp() override {
    prog_ = base_.path().toStdString() + "/prog";
    srv_ = base_.path().toStdString() + "/srv";
    std::filesystem::create_directories(prog_);
    std::filesystem::create_directories(srv_);
    PutFile(prog_, "zqvpro", "#!/bin/sh\n");
    std::filesystem::permissions(prog_ + "/zqvpro", std::filesystem::perms(0755));
    PutFile(prog_, "zqvtum.ini", "[Ftp]\r\nFtpUserName=zqvuser\r\nFtpPassword=kelvorimbat\r\n");
  }

  void TearDown() override {
    if (server_) server_->ExpectNoWrites();
    server_.reset();
    std::filesystem::remove_all(base_.path().toStdString());  // GBK names Qt cannot remove
  }

  // Starts the server and points the distribution file at it.
  void StartServer(const QStringList& faults = {}) {
    server_ = std::make_unique<TFtpTestServer>(QString::fromStdString(srv_), faults);
    PointAt(server_->Port());
  }

  void PointAt(int port) { WriteDistribution(prog_ + "/Distribution.dst", Distribution(port)); }

  TUpdateClientOptions Options() {
    TUpdateClientOptions o;
    o.ProgramDir = prog_;
    o.Launcher = launcher_;
    o.FtpLimits = limits_;
    o.StartDelayMs = 0;
    o.EndApplication = [this] { ++ends_; };
    return o;
  }

  // Runs the window from its timer to the start of the terminal.
  void Run() {
    TfrmUpdateClient frm(Options());
    QSignalSpy finished(&frm, &TfrmUpdateClient::RunFinished);
    frm.show();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(frm.RunState(), TfrmUpdateClient::TRunState::Finished);
  }

  // The terminal was started once with the switch, and the application ended.
  void ExpectStarted(const std::string& program = "zqvpro") {
    ASSERT_EQ(launcher_->Starts.size(), 1u);
    EXPECT_EQ(launcher_->Starts[0].Path, prog_ + "/" + program);
    EXPECT_EQ(launcher_->Starts[0].Args, std::vector<std::string>{"-ZQVUM"});
    EXPECT_EQ(ends_, 1);
  }

  // Three files on the server and locally (old), and a list naming them.
  void ThreeItems(const std::string& checkSumB = Md5Hex(kNewB)) {
    PutFile(srv_, "files/a.dat", kNewA);
    PutFile(srv_, "files/b.dat", kNewB);
    PutFile(srv_, "files/c.dat", kNewC);
    PutFile(prog_, "a.dat", kOldA);
    PutFile(prog_, "b.dat", kOldB);
    std::filesystem::permissions(prog_ + "/b.dat", std::filesystem::perms(0640));
    PutFile(prog_, "c.dat", kOldC);
    PutFile(srv_, "client.lst",
            ListBytes({Item("files", "", "a.dat", Md5Hex(kNewA)), Item("files", "", "b.dat", checkSumB),
                       Item("files", "", "c.dat", Md5Hex(kNewC))}));
  }

  // A's new bytes are in place; B and C are exactly as before.
  void ExpectStoppedAtB(const TSnapshot& before) {
    TSnapshot after = Snapshot(prog_);
    EXPECT_EQ(ReadAll(prog_ + "/a.dat"), kNewA);
    TSnapshot expected = before;
    expected["a.dat"] = after["a.dat"];
    EXPECT_EQ(after, expected);  // B, C unchanged, no temporary file anywhere
    EXPECT_TRUE(server_->CommandsOf("RETR files\\c.dat").empty());
    ExpectStarted();
  }

  QTemporaryDir base_;
  std::string prog_, srv_;
  std::unique_ptr<TFtpTestServer> server_;
  std::shared_ptr<TRecordingLauncher> launcher_ = std::make_shared<TRecordingLauncher>();
  TFtpLimits limits_ = QuickLimits();
  int ends_ = 0;
};

TEST_F(UpdateRunIt, BringsChangedFilesUpToDateAndStartsTheTerminal) {
  const std::string gbkName = "\xCA\xFD\xBE\xDD.dat";  // "数据.dat" in GBK
  const std::string terminal = "#!/bin/sh\n# new terminal\n";
  const std::string helper = std::string(
      "\x7f"
      "ELF helper",
      11);
  PutFile(srv_, "pkg/zqvpro", terminal);
  PutFile(srv_, "same.dat", "unchanged");
  PutFile(srv_, "pkg/data/" + gbkName, "gbk bytes");
  PutFile(srv_, "pkg/helper", helper);
  PutFile(srv_, "top.dat", "top");
  PutFile(prog_, "same.dat", "unchanged");
  std::filesystem::permissions(prog_ + "/same.dat", std::filesystem::perms(0600));
  const std::string upper = UpperHex(Md5Hex("unchanged"));  // an up-to-date file's digest in upper case
  PutFile(
      srv_, "client.lst",
      ListBytes({Item("pkg", "", "zqvpro", Md5Hex(terminal)), Item("", "", "same.dat", upper),
                 Item("pkg\\data", "data\\sub", gbkName, Md5Hex("gbk bytes")),
                 Item("pkg/", "tools", "helper", Md5Hex(helper)), Item("", "", "top.dat", Md5Hex("top"))}));
  StartServer();
  Run();

  const unsigned fresh = 0666u & ~Umask();
  EXPECT_EQ(ReadAll(prog_ + "/zqvpro"), terminal);
  EXPECT_EQ(ModeOf(prog_ + "/zqvpro"), 0755u);  // a replaced program keeps its mode
  EXPECT_EQ(ReadAll(prog_ + "/same.dat"), "unchanged");
  EXPECT_EQ(ModeOf(prog_ + "/same.dat"), 0600u);
  const std::string utf8Name = prog_ + "/data/sub/\xE6\x95\xB0\xE6\x8D\xAE.dat";  // UTF-8 locally
  EXPECT_EQ(ReadAll(utf8Name), "gbk bytes");
  EXPECT_EQ(ModeOf(utf8Name), fresh);
  EXPECT_EQ(ReadAll(prog_ + "/tools/helper"), helper);
  EXPECT_EQ(ModeOf(prog_ + "/tools/helper"), fresh | ((fresh & 0444u) >> 2));  // a new program runs
  EXPECT_EQ(ReadAll(prog_ + "/top.dat"), "top");

  EXPECT_EQ(server_->CommandsOf("USER").size(), 1u);
  EXPECT_EQ(server_->CommandsOf("RETR"),
            (std::vector<std::string>{"RETR client.lst", "RETR pkg\\zqvpro", "RETR pkg\\data\\" + gbkName,
                                      "RETR pkg\\helper", "RETR \\top.dat"}));
  // SIZE before every transfer.
  for (const char* name : {"client.lst", "pkg\\zqvpro", "pkg\\helper", "\\top.dat"})
    EXPECT_FALSE(server_->CommandsOf(std::string("SIZE ") + name).empty()) << name;
  ExpectStarted();
}

TEST_F(UpdateRunIt, NoListOrNoLogInChangesNothingAndStillStartsTheTerminal) {
  ThreeItems();
  struct Case {
    const char* what;
    QStringList faults;
    bool removeList;
    const char* settings;  // nullptr: no settings file
    bool closedPort;
  } cases[] = {
      {"list missing (550)", {}, true, "[Ftp]\nFtpUserName=zqvuser\nFtpPassword=kelvorimbat\n", false},
      {"SIZE refused (502)",
       {"--no-size"},
       false,
       "[Ftp]\nFtpUserName=zqvuser\nFtpPassword=kelvorimbat\n",
       false},
      {"log-in refused (530)", {}, false, "[Ftp]\nFtpUserName=zqvuser\nFtpPassword=wrong\n", false},
      {"no settings file", {}, false, nullptr, false},
      {"port closed", {}, false, "[Ftp]\nFtpUserName=zqvuser\nFtpPassword=kelvorimbat\n", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.removeList) std::filesystem::rename(srv_ + "/client.lst", srv_ + "/client.lst.away");
    if (k.settings)
      PutFile(prog_, "zqvtum.ini", k.settings);
    else
      std::filesystem::remove(prog_ + "/zqvtum.ini");
    StartServer(k.faults);
    if (k.closedPort) PointAt(ClosedPort());
    const TSnapshot before = Snapshot(prog_);
    launcher_->Starts.clear();
    ends_ = 0;
    Run();
    EXPECT_EQ(Snapshot(prog_), before);
    EXPECT_TRUE(server_->CommandsOf("RETR").empty());
    if (!k.settings || k.closedPort) {
      EXPECT_TRUE(server_->CommandsOf("USER").empty());
    }
    ExpectStarted();
    server_->ExpectNoWrites();
    if (k.removeList) std::filesystem::rename(srv_ + "/client.lst.away", srv_ + "/client.lst");
  }
}

TEST_F(UpdateRunIt, ATransferCutOffStopsTheRunAndKeepsTheOldFile) {
  ThreeItems();
  StartServer({"--cut", "files/b.dat:60000"});
  const TSnapshot before = Snapshot(prog_);
  Run();
  ExpectStoppedAtB(before);
  EXPECT_EQ(ModeOf(prog_ + "/b.dat"), 0640u);
}

TEST_F(UpdateRunIt, AWrongDigestStopsTheRunAndKeepsTheOldFile) {
  ThreeItems(Md5Hex("something else"));
  StartServer();
  const TSnapshot before = Snapshot(prog_);
  Run();
  ExpectStoppedAtB(before);
  // B is fetched once and not again after its digest fails; C never.
  EXPECT_EQ(server_->CommandsOf("RETR"),
            (std::vector<std::string>{"RETR client.lst", "RETR files\\a.dat", "RETR files\\b.dat"}));
  EXPECT_EQ(server_->CommandsOf("RETR files\\b.dat").size(), 1u);
}

TEST_F(UpdateRunIt, AFileThatCannotBeReplacedStopsTheRun) {
  ThreeItems();
  // b.dat is a folder with content: nothing can be renamed over it.
  std::filesystem::remove(prog_ + "/b.dat");
  PutFile(prog_, "b.dat/inside", "x");
  StartServer();
  const TSnapshot before = Snapshot(prog_);
  Run();
  ExpectStoppedAtB(before);
}

TEST_F(UpdateRunIt, AStalledServerEndsTheRunWithTheTerminalStarted) {
  ThreeItems();
  StartServer({"--stall", "files/b.dat:20000"});
  limits_ = StallLimits();
  const TSnapshot before = Snapshot(prog_);
  QElapsedTimer t;
  t.start();
  Run();
  EXPECT_LT(t.elapsed(), 30000);
  ExpectStoppedAtB(before);
}

TEST_F(UpdateRunIt, ASizeLeftUnansweredStopsTheRunLikeAFailedTransfer) {
  // No reply is not "missing on the server": the item cannot be fetched, so
  // the run ends there instead of paying a time-out for every later item.
  ThreeItems();
  StartServer({"--mute-size", "files/b.dat"});
  limits_ = StallLimits();
  const TSnapshot before = Snapshot(prog_);
  Run();
  ExpectStoppedAtB(before);
  EXPECT_TRUE(server_->CommandsOf("SIZE files\\c.dat").empty());
}

TEST_F(UpdateRunIt, SkippedItemsLetTheNextOnesRun) {
  PutFile(srv_, "files/c.dat", kNewC);
  PutFile(srv_, "escape.dat", "escape");
  PutFile(srv_, "files/empty.dat", "");
  PutFile(prog_, "c.dat", kOldC);
  PutFile(prog_, "empty.dat", "keep me");
  PutFile(srv_, "client.lst",
          ListBytes({Item("files", "", "missing.dat", Md5Hex("x")),            // not on the server
                     Item("", "..", "escape.dat", Md5Hex("escape")),           // leaves the folder
                     Item("", "sub\\..\\..", "escape.dat", Md5Hex("escape")),  // leaves the folder
                     Item("", "C:\\tmp", "escape.dat", Md5Hex("escape")),     // a drive
                     Item("", "", "..", Md5Hex("escape")),                     // no file name
                     Item("files", "", "empty.dat", Md5Hex("")),               // SIZE 0
                     Item("files", "", "c.dat", Md5Hex(kNewC))}));
  const std::string outside = base_.path().toStdString() + "/escape.dat";
  StartServer();
  Run();
  EXPECT_EQ(ReadAll(prog_ + "/c.dat"), kNewC);
  EXPECT_EQ(ReadAll(prog_ + "/empty.dat"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists("/tmp/escape.dat") && ReadAll("/tmp/escape.dat") == "escape");
  EXPECT_FALSE(std::filesystem::exists(prog_ + "/missing.dat"));
  EXPECT_EQ(server_->CommandsOf("RETR"), (std::vector<std::string>{"RETR client.lst", "RETR files\\c.dat"}));
  ExpectStarted();
}

TEST_F(UpdateRunIt, ABrokenListRecordEndsTheListButTheRecordsBeforeItRun) {
  PutFile(srv_, "a.dat", "A");
  PutFile(srv_, "b.dat", "B");
  PutFile(srv_, "c.dat", "C");
  std::string list = ListBytes({Item("", "", "a.dat", Md5Hex("A")), Item("", "", "b.dat", Md5Hex("B")),
                                Item("", "", "c.dat", Md5Hex("C"))});
  list.resize(list.size() - 3);  // the third record is cut off
  PutFile(srv_, "client.lst", list);
  StartServer();
  Run();
  EXPECT_EQ(ReadAll(prog_ + "/a.dat"), "A");
  EXPECT_EQ(ReadAll(prog_ + "/b.dat"), "B");
  EXPECT_FALSE(std::filesystem::exists(prog_ + "/c.dat"));
  ExpectStarted();
}

TEST_F(UpdateRunIt, TheProgramsPresentChooseTheListAndTheProgramStarted) {
  struct Case {
    bool admin, terminal, manager;
    const char* list;
    const char* started;
  } cases[] = {
      {true, true, true, "admin.lst", "zqvadmin"},      {false, true, true, "client.lst", "zqvmanager"},
      {false, false, true, "manage.lst", "zqvmanager"}, {false, true, false, "client.lst", "zqvpro"},
      {false, false, false, "manage.lst", "zqvpro"},    {true, false, false, "admin.lst", "zqvadmin"},
  };
  for (const char* l : {"admin.lst", "client.lst", "manage.lst"}) PutFile(srv_, l, "");
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.list) + " " + k.started);
    for (const char* p : {"zqvadmin", "zqvpro", "zqvmanager"}) std::filesystem::remove(prog_ + "/" + p);
    if (k.admin) PutFile(prog_, "zqvadmin", "#!/bin/sh\n");
    if (k.terminal) PutFile(prog_, "zqvpro", "#!/bin/sh\n");
    if (k.manager) PutFile(prog_, "zqvmanager", "#!/bin/sh\n");
    StartServer();
    launcher_->Starts.clear();
    ends_ = 0;
    Run();
    EXPECT_EQ(server_->CommandsOf("SIZE"), std::vector<std::string>{std::string("SIZE ") + k.list});
    ExpectStarted(k.started);
  }
}

TEST_F(UpdateRunIt, TheRealLauncherStartsTheTerminalProgram) {
  PutFile(prog_, "zqvpro", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started.txt\"\n");
  std::filesystem::permissions(prog_ + "/zqvpro", std::filesystem::perms(0755));
  PutFile(srv_, "client.lst", "");
  StartServer();
  launcher_.reset();  // the real one
  TfrmUpdateClient frm(Options());
  QSignalSpy finished(&frm, &TfrmUpdateClient::RunFinished);
  ASSERT_TRUE(finished.wait(60000));
  QElapsedTimer t;
  t.start();
  while (!std::filesystem::exists(prog_ + "/started.txt") && t.elapsed() < 20000) QTest::qWait(20);
  QTest::qWait(50);
  EXPECT_EQ(ReadAll(prog_ + "/started.txt"), "-ZQVUM\n");
  EXPECT_EQ(ends_, 1);
}

}  // namespace
