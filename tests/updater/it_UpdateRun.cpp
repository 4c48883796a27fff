// Whole update runs of the window against a real FTP server on loopback: the
// program folder is compared before and after, the server's command log shows
// what was fetched and that nothing was ever written on the server.
#include "tests/updater/FtpTestServer.h"
#include "updater/UUpdateClient.h"
#include "tests/updater/UpdaterTestUtil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace updtest;

namespace {

// Sets up a program folder and a server folder, lets TfrmUpdateClient update the one from the
// other, and checks the resulting files, modes, FTP commands and started program. The order
// matters: a test puts its files and list in place, StartServer then writes the distribution file
// with the server's port, and a snapshot is taken only after that, just before Run. The recording
// launcher and the end counter belong to the fixture, so a test with several runs must clear them
// before each one.
const std::string kOldA = "old A bytes";
const std::string kOldB = "old B bytes, kept";
const std::string kOldC = "old C bytes";
// The new contents differ in seed and size, so a mix-up shows at once. B is the largest because
// the faults strike it part way, at 20000 or 60000 of its 150000 bytes.
const std::string kNewA = Pattern(40000, 11);
const std::string kNewB = Pattern(150000, 12);
const std::string kNewC = Pattern(3000, 13);

// Both folders sit side by side in one base folder, so a path that climbs out of the program
// folder lands in the base folder, where a test can look for it.
class UpdateRunIt : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Prog = m_Base.path().toStdString() + "/prog";
    m_Srv = m_Base.path().toStdString() + "/srv";
    std::filesystem::create_directories(m_Prog);
    std::filesystem::create_directories(m_Srv);
    // With this program alone in the folder, a run reads client.lst and starts zqvpro; most tests
    // here rely on that.
    PutFile(m_Prog, "zqvpro", "#!/bin/sh\n");
    std::filesystem::permissions(m_Prog + "/zqvpro", std::filesystem::perms(0755));
    PutFile(m_Prog, "zqvtum.ini", "[Ftp]\r\nFtpUserName=zqvuser\r\nFtpPassword=kelvorimbat\r\n");
  }

  void TearDown() override {
    // Has to come before the reset, which destroys the server being asked.
    if (m_Server) m_Server->ExpectNoWrites();
    m_Server.reset();
    std::filesystem::remove_all(m_Base.path().toStdString());  // GBK names Qt cannot remove
  }

  // Starts the server and points the distribution file at it.
  void StartServer(const QStringList& faults = {}) {
    // In tests with several cases this replaces the former server, so anything to be checked on
    // that one must be checked before the next call.
    m_Server = std::make_unique<TFtpTestServer>(QString::fromStdString(m_Srv), faults);
    PointAt(m_Server->Port());
  }

  // Rewrites the whole distribution file, so the last call decides which port the run uses.
  void PointAt(int port) { WriteDistribution(m_Prog + "/Distribution.dst", Distribution(port)); }

  // Takes the launcher and limits as they are at the call, so a test must change those members
  // before Run. With a delay of 0 the run starts as soon as the event loop turns, and ending the
  // application only counts, which keeps the test process alive.
  TUpdateClientOptions Options() {
    TUpdateClientOptions o;
    o.ProgramDir = m_Prog;
    o.Launcher = m_Launcher;
    o.FtpLimits = m_Limits;
    o.StartDelayMs = 0;
    o.EndApplication = [this] { ++m_Ends; };
    return o;
  }

  // Runs the window from its timer to the start of the terminal.
  void Run() {
    TfrmUpdateClient frm(Options());
    // The spy is connected before the event loop runs, so even a run without delay cannot finish
    // unseen.
    QSignalSpy finished(&frm, &TfrmUpdateClient::RunFinished);
    frm.show();
    // The wait also drives the event loop that the window's timer needs. A failure here leaves
    // only this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(frm.RunState(), TfrmUpdateClient::TRunState::Finished);
  }

  // The terminal was started once with the switch, and the application ended.
  void ExpectStarted(const std::string& program = "zqvpro") {
    // Stops here on a wrong count, since the next lines index the first start.
    ASSERT_EQ(m_Launcher->Starts.size(), 1u);
    EXPECT_EQ(m_Launcher->Starts[0].Path, m_Prog + "/" + program);
    EXPECT_EQ(m_Launcher->Starts[0].Args, std::vector<std::string>{"-ZQVUM"});
    EXPECT_EQ(m_Ends, 1);
  }

  // Three files on the server and locally (old), and a list naming them.
  void ThreeItems(const std::string& checkSumB = Md5Hex(kNewB)) {
    PutFile(m_Srv, "files/a.dat", kNewA);
    PutFile(m_Srv, "files/b.dat", kNewB);
    PutFile(m_Srv, "files/c.dat", kNewC);
    PutFile(m_Prog, "a.dat", kOldA);
    PutFile(m_Prog, "b.dat", kOldB);
    // Unlike the 0644 a new file gets under a umask of 022, so a file written anew instead of kept
    // would show.
    std::filesystem::permissions(m_Prog + "/b.dat", std::filesystem::perms(0640));
    PutFile(m_Prog, "c.dat", kOldC);
    PutFile(m_Srv, "client.lst",
            ListBytes({Item("files", "", "a.dat", Md5Hex(kNewA)), Item("files", "", "b.dat", checkSumB),
                       Item("files", "", "c.dat", Md5Hex(kNewC))}));
  }

  // A's new bytes are in place; B and C are exactly as before.
  void ExpectStoppedAtB(const TSnapshot& before) {
    TSnapshot after = Snapshot(m_Prog);
    EXPECT_EQ(ReadAll(m_Prog + "/a.dat"), kNewA);
    TSnapshot expected = before;
    // A is the one permitted change, so its entry is taken over from the new state; its content
    // was compared above. The map comparison then covers all other paths, including any that were
    // added or lost.
    expected["a.dat"] = after["a.dat"];
    EXPECT_EQ(after, expected);  // B, C unchanged, no temporary file anywhere
    EXPECT_TRUE(m_Server->CommandsOf("RETR files\\c.dat").empty());
    // Stopping at B must not keep the user from the terminal.
    ExpectStarted();
  }

  QTemporaryDir m_Base;
  std::string m_Prog, m_Srv;
  std::unique_ptr<TFtpTestServer> m_Server;
  // Shared with the window's options, so the recorded starts can still be read after the window is
  // gone.
  std::shared_ptr<TRecordingLauncher> m_Launcher = std::make_shared<TRecordingLauncher>();
  TFtpLimits m_Limits = QuickLimits();
  int m_Ends = 0;
};

TEST_F(UpdateRunIt, BringsChangedFilesUpToDateAndStartsTheTerminal) {
  const std::string gbkName = "\xCA\xFD\xBE\xDD.dat";  // "数据.dat" in GBK
  const std::string terminal = "#!/bin/sh\n# new terminal\n";
  // The literal is split because the hex escape would otherwise take the E as a further digit. The
  // text begins with the ELF signature, which marks it as a program, and 11 is one byte plus the
  // ten of the second part.
  const std::string helper = std::string(
      "\x7f"
      "ELF helper",
      11);
  PutFile(m_Srv, "pkg/zqvpro", terminal);
  PutFile(m_Srv, "same.dat", "unchanged");
  PutFile(m_Srv, "pkg/data/" + gbkName, "gbk bytes");
  PutFile(m_Srv, "pkg/helper", helper);
  PutFile(m_Srv, "top.dat", "top");
  PutFile(m_Prog, "same.dat", "unchanged");
  std::filesystem::permissions(m_Prog + "/same.dat", std::filesystem::perms(0600));
  const std::string upper = UpperHex(Md5Hex("unchanged"));  // an up-to-date file's digest in upper case
  // The source folders come plain, with an inner backslash, with a trailing slash and empty. The
  // RETR list below shows the path built from each: "pkg/" gives pkg\helper and an empty folder
  // gives \top.dat.
  PutFile(m_Srv, "client.lst",
          ListBytes({Item("pkg", "", "zqvpro", Md5Hex(terminal)), Item("", "", "same.dat", upper),
                     Item("pkg\\data", "data\\sub", gbkName, Md5Hex("gbk bytes")),
                     Item("pkg/", "tools", "helper", Md5Hex(helper)), Item("", "", "top.dat", Md5Hex("top"))}));
  StartServer();
  Run();

  // The mode of a newly created file: with a umask of 022 this is 0644.
  const unsigned fresh = 0666u & ~Umask();
  EXPECT_EQ(ReadAll(m_Prog + "/zqvpro"), terminal);
  EXPECT_EQ(ModeOf(m_Prog + "/zqvpro"), 0755u);  // a replaced program keeps its mode
  EXPECT_EQ(ReadAll(m_Prog + "/same.dat"), "unchanged");
  EXPECT_EQ(ModeOf(m_Prog + "/same.dat"), 0600u);
  const std::string utf8Name = m_Prog + "/data/sub/\xE6\x95\xB0\xE6\x8D\xAE.dat";  // UTF-8 locally
  EXPECT_EQ(ReadAll(utf8Name), "gbk bytes");
  EXPECT_EQ(ModeOf(utf8Name), fresh);
  EXPECT_EQ(ReadAll(m_Prog + "/tools/helper"), helper);
  // Whoever may read the program may also run it: from 0644 the read bits 0444 shift to 0111,
  // which gives 0755. Under a umask of 077 it would be 0600 and then 0700.
  EXPECT_EQ(ModeOf(m_Prog + "/tools/helper"), fresh | ((fresh & 0444u) >> 2));  // a new program runs
  EXPECT_EQ(ReadAll(m_Prog + "/top.dat"), "top");

  // One log-in serves the list and all its files.
  EXPECT_EQ(m_Server->CommandsOf("USER").size(), 1u);
  // The exact list also proves that same.dat was not fetched, as its upper-case digest matched the
  // local file. The GBK name goes out in its original bytes although the local file is named in
  // UTF-8.
  EXPECT_EQ(m_Server->CommandsOf("RETR"),
            (std::vector<std::string>{"RETR client.lst", "RETR pkg\\zqvpro", "RETR pkg\\data\\" + gbkName,
                                      "RETR pkg\\helper", "RETR \\top.dat"}));
  // SIZE before every transfer.
  for (const char* name : {"client.lst", "pkg\\zqvpro", "pkg\\helper", "\\top.dat"})
    EXPECT_FALSE(m_Server->CommandsOf(std::string("SIZE ") + name).empty()) << name;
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
    // Moved away rather than deleted, since the files are set up once for all cases and later ones
    // need the list again.
    if (k.removeList) std::filesystem::rename(m_Srv + "/client.lst", m_Srv + "/client.lst.away");
    if (k.settings) PutFile(m_Prog, "zqvtum.ini", k.settings);
    else std::filesystem::remove(m_Prog + "/zqvtum.ini");
    // Must come before the closed port is set, because it points the distribution file at the live
    // server.
    StartServer(k.faults);
    if (k.closedPort) PointAt(ClosedPort());
    // Taken after the settings and distribution files were written, so that only changes made by
    // the run can show.
    const TSnapshot before = Snapshot(m_Prog);
    m_Launcher->Starts.clear();
    m_Ends = 0;
    Run();
    EXPECT_EQ(Snapshot(m_Prog), before);
    // In each case the run gives up before any transfer, even where the list exists but its size
    // is refused.
    EXPECT_TRUE(m_Server->CommandsOf("RETR").empty());
    // Without settings no log-in is tried, and with the closed port the run never reaches this
    // server.
    if (!k.settings || k.closedPort) {
      EXPECT_TRUE(m_Server->CommandsOf("USER").empty());
    }
    ExpectStarted();
    // Asked in each round, because the next StartServer replaces this server and TearDown sees
    // only the last one.
    m_Server->ExpectNoWrites();
    if (k.removeList) std::filesystem::rename(m_Srv + "/client.lst.away", m_Srv + "/client.lst");
  }
}

TEST_F(UpdateRunIt, ATransferCutOffStopsTheRunAndKeepsTheOldFile) {
  ThreeItems();
  // B breaks off after 60000 of its 150000 bytes, so an incomplete file must neither replace the
  // old one nor stay behind.
  StartServer({"--cut", "files/b.dat:60000"});
  const TSnapshot before = Snapshot(m_Prog);
  Run();
  ExpectStoppedAtB(before);
  EXPECT_EQ(ModeOf(m_Prog + "/b.dat"), 0640u);
}

TEST_F(UpdateRunIt, AWrongDigestStopsTheRunAndKeepsTheOldFile) {
  // B arrives complete, so only the comparison of digests can stop it.
  ThreeItems(Md5Hex("something else"));
  StartServer();
  const TSnapshot before = Snapshot(m_Prog);
  Run();
  ExpectStoppedAtB(before);
  // B is fetched once and not again after its digest fails; C never.
  EXPECT_EQ(m_Server->CommandsOf("RETR"),
            (std::vector<std::string>{"RETR client.lst", "RETR files\\a.dat", "RETR files\\b.dat"}));
  EXPECT_EQ(m_Server->CommandsOf("RETR files\\b.dat").size(), 1u);
}

TEST_F(UpdateRunIt, AFileThatCannotBeReplacedStopsTheRun) {
  ThreeItems();
  // b.dat is a folder with content: nothing can be renamed over it.
  std::filesystem::remove(m_Prog + "/b.dat");
  // PutFile creates b.dat as a folder here, which is possible only because the old file was
  // removed first.
  PutFile(m_Prog, "b.dat/inside", "x");
  StartServer();
  const TSnapshot before = Snapshot(m_Prog);
  Run();
  ExpectStoppedAtB(before);
}

TEST_F(UpdateRunIt, AStalledServerEndsTheRunWithTheTerminalStarted) {
  ThreeItems();
  StartServer({"--stall", "files/b.dat:20000"});
  // Has to be set before Run, which copies the limits into the window's options.
  m_Limits = StallLimits();
  const TSnapshot before = Snapshot(m_Prog);
  QElapsedTimer t;
  t.start();
  Run();
  // Well above the stall limits but below the 60 seconds Run waits, so a slow way out of the stall
  // is noticed.
  EXPECT_LT(t.elapsed(), 30000);
  ExpectStoppedAtB(before);
}

TEST_F(UpdateRunIt, ASizeLeftUnansweredStopsTheRunLikeAFailedTransfer) {
  // No reply is not "missing on the server": the item cannot be fetched, so
  // the run ends there instead of paying a time-out for every later item.
  ThreeItems();
  StartServer({"--mute-size", "files/b.dat"});
  m_Limits = StallLimits();
  const TSnapshot before = Snapshot(m_Prog);
  Run();
  ExpectStoppedAtB(before);
  // The missing SIZE shows that the run ended at B and did not just skip it.
  EXPECT_TRUE(m_Server->CommandsOf("SIZE files\\c.dat").empty());
}

TEST_F(UpdateRunIt, SkippedItemsLetTheNextOnesRun) {
  PutFile(m_Srv, "files/c.dat", kNewC);
  PutFile(m_Srv, "escape.dat", "escape");
  PutFile(m_Srv, "files/empty.dat", "");
  PutFile(m_Prog, "c.dat", kOldC);
  // Differs from the digest in the list, so the item counts as changed and only its size of 0 on
  // the server keeps it from being fetched.
  PutFile(m_Prog, "empty.dat", "keep me");
  PutFile(m_Srv, "client.lst",
          ListBytes({Item("files", "", "missing.dat", Md5Hex("x")),            // not on the server
                     Item("", "..", "escape.dat", Md5Hex("escape")),           // leaves the folder
                     Item("", "sub\\..\\..", "escape.dat", Md5Hex("escape")),  // leaves the folder
                     Item("", "C:\\tmp", "escape.dat", Md5Hex("escape")),      // a drive
                     Item("", "", "..", Md5Hex("escape")),                     // no file name
                     Item("files", "", "empty.dat", Md5Hex("")),               // SIZE 0
                     Item("files", "", "c.dat", Md5Hex(kNewC))}));
  // Where both climbing paths would end: ".." leads from prog to the base folder, and "sub\..\.."
  // goes into sub, back to prog and then up to the same place.
  const std::string outside = m_Base.path().toStdString() + "/escape.dat";
  StartServer();
  Run();
  EXPECT_EQ(ReadAll(m_Prog + "/c.dat"), kNewC);
  EXPECT_EQ(ReadAll(m_Prog + "/empty.dat"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(outside));
  // Another program may own a file of this name in the shared folder, so its content is compared
  // too.
  EXPECT_FALSE(std::filesystem::exists("/tmp/escape.dat") && ReadAll("/tmp/escape.dat") == "escape");
  EXPECT_FALSE(std::filesystem::exists(m_Prog + "/missing.dat"));
  // Of seven items only the last is transferred, so the others are turned down before a RETR and
  // not after it.
  EXPECT_EQ(m_Server->CommandsOf("RETR"), (std::vector<std::string>{"RETR client.lst", "RETR files\\c.dat"}));
  ExpectStarted();
}

TEST_F(UpdateRunIt, ABrokenListRecordEndsTheListButTheRecordsBeforeItRun) {
  PutFile(m_Srv, "a.dat", "A");
  PutFile(m_Srv, "b.dat", "B");
  PutFile(m_Srv, "c.dat", "C");
  std::string list = ListBytes({Item("", "", "a.dat", Md5Hex("A")), Item("", "", "b.dat", Md5Hex("B")),
                                Item("", "", "c.dat", Md5Hex("C"))});
  // A record ends with the version, a length of 3 and then "1.0"; cutting three bytes leaves the
  // length without its text.
  list.resize(list.size() - 3);  // the third record is cut off
  PutFile(m_Srv, "client.lst", list);
  StartServer();
  Run();
  EXPECT_EQ(ReadAll(m_Prog + "/a.dat"), "A");
  EXPECT_EQ(ReadAll(m_Prog + "/b.dat"), "B");
  EXPECT_FALSE(std::filesystem::exists(m_Prog + "/c.dat"));
  ExpectStarted();
}

TEST_F(UpdateRunIt, TheProgramsPresentChooseTheListAndTheProgramStarted) {
  // List and program are chosen by different orders. The list goes by admin, then terminal, else
  // manage.lst; the program by admin, then manager, else zqvpro. So with terminal and manager
  // present the run reads client.lst but starts zqvmanager.
  struct Case {
    bool admin, terminal, manager;
    const char* list;
    const char* started;
  } cases[] = {
      {true, true, true, "admin.lst", "zqvadmin"},      {false, true, true, "client.lst", "zqvmanager"},
      {false, false, true, "manage.lst", "zqvmanager"}, {false, true, false, "client.lst", "zqvpro"},
      {false, false, false, "manage.lst", "zqvpro"},    {true, false, false, "admin.lst", "zqvadmin"},
  };
  // Empty lists are enough: the SIZE request already tells which one was chosen, and no items
  // follow.
  for (const char* l : {"admin.lst", "client.lst", "manage.lst"}) PutFile(m_Srv, l, "");
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.list) + " " + k.started);
    // Clears what the case before, or SetUp in the first round, has left, since mere presence
    // decides.
    for (const char* p : {"zqvadmin", "zqvpro", "zqvmanager"}) std::filesystem::remove(m_Prog + "/" + p);
    if (k.admin) PutFile(m_Prog, "zqvadmin", "#!/bin/sh\n");
    if (k.terminal) PutFile(m_Prog, "zqvpro", "#!/bin/sh\n");
    if (k.manager) PutFile(m_Prog, "zqvmanager", "#!/bin/sh\n");
    StartServer();
    m_Launcher->Starts.clear();
    m_Ends = 0;
    Run();
    EXPECT_EQ(m_Server->CommandsOf("SIZE"), std::vector<std::string>{std::string("SIZE ") + k.list});
    ExpectStarted(k.started);
  }
}

TEST_F(UpdateRunIt, TheRealLauncherStartsTheTerminalProgram) {
  // The script writes its arguments to a file beside itself, which proves both that it ran and
  // what it was given.
  PutFile(m_Prog, "zqvpro", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started.txt\"\n");
  std::filesystem::permissions(m_Prog + "/zqvpro", std::filesystem::perms(0755));
  PutFile(m_Srv, "client.lst", "");
  StartServer();
  // Options then passes a null launcher, for which the window uses its own.
  m_Launcher.reset();  // the real one
  TfrmUpdateClient frm(Options());
  QSignalSpy finished(&frm, &TfrmUpdateClient::RunFinished);
  // The window is not shown here; its timer starts the run all the same.
  ASSERT_TRUE(finished.wait(60000));
  // The script runs as a separate process and may lag behind the window, so its file is awaited
  // for up to 20 seconds.
  QElapsedTimer t;
  t.start();
  while (!std::filesystem::exists(m_Prog + "/started.txt") && t.elapsed() < 20000) QTest::qWait(20);
  // The shell creates the file before echo fills it, so a moment is left for the content to
  // arrive.
  QTest::qWait(50);
  EXPECT_EQ(ReadAll(m_Prog + "/started.txt"), "-ZQVUM\n");
  EXPECT_EQ(m_Ends, 1);
}

}  // namespace
