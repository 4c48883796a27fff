// The data module without a server: creation and wiring, the configuration
// it loads, the language table saved at exit, the installation of a new
// updater, and the login window's server list.
#include "tests/support/AppDMTestSupport.h"
#include "tests/support/FoundationTestSupport.h"

#include <QElapsedTimer>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "client/UClientConfig.h"
#include "client/UClientTrading.h"
#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "records/USYSResources.h"
#include "client/UTickContainer.h"

extern char** environ;

using namespace appdmtest;

namespace {

TSoftDistribution Distribution() {
  TSoftDistribution d;
  d.TradeHost = "10.1.1.1";
  d.TradeHostB = "10.1.1.2";
  d.TradePort = 7001;
  d.TickPort = 7002;
  d.DataHost = "10.1.1.9";
  d.DataHost2 = "10.1.1.8";
  d.DataPort = 7009;
  return d;
}

// "CntConfig.ini" with other endpoints, and the debug configuration.
void WriteClientConfig(const std::string& fileName, bool debugConfiguration) {
  TSimEndpoints ep;
  ep.Host = "10.2.2.2";
  ep.TradePort = 8001;
  ep.TickPort = 8002;
  ep.DataPort = 8009;
  std::string err;
  ASSERT_TRUE(WriteClientConfigFile(fileName, ep, debugConfiguration, &err)) << err;
}

class AppDMCreate : public AppDMFolder {};

TEST_F(AppDMCreate, WithoutADistributionFileTheTerminalCannotStart) {
  EXPECT_THROW(TAppDM dm, EDistributionFileError);
  EXPECT_EQ(AppDM, nullptr);
  // A damaged file is refused the same way.
  ASSERT_TRUE(WriteFileAtomic(File(kDistributionFile), std::string("\x05\x00\x00\x00" "ab", 6)));
  EXPECT_THROW(TAppDM dm, EDistributionFileError);
}

TEST_F(AppDMCreate, CreatesAndWiresEveryObject) {
  WriteDistribution(Distribution());
  {
    TAppDM dm;
    EXPECT_EQ(AppDM, &dm);
    TClientTrading& t = dm.ClientTrading();
    EXPECT_EQ(t.parent(), &dm);
    EXPECT_EQ(t.RequestTimeout, kAppRequestTimeoutMs);
    EXPECT_EQ(t.ClientConfig, &dm.ClientConfig());
    EXPECT_EQ(t.Customer, &dm.Customer());
    EXPECT_EQ(t.Company, &dm.OwnCompany());
    EXPECT_NE(&dm.OwnCompany(), &dm.RootCompany());
    EXPECT_EQ(t.Products, &dm.Products());
    EXPECT_EQ(t.CompParams, &dm.CompParams());
    EXPECT_EQ(t.SYSParams, &dm.SYSParams());
    EXPECT_EQ(t.SYSResources, &dm.SYSResources());
    EXPECT_EQ(t.TickContainer, &dm.TickContainer());
    EXPECT_EQ(t.CustBills, &dm.CustBills());
    EXPECT_EQ(t.PendBills, &dm.PendBills());
    EXPECT_EQ(t.BillSumms, &dm.BillSumms());
    EXPECT_EQ(t.Historys, &dm.Historys());
    EXPECT_EQ(t.Mails, &dm.Mails());
    EXPECT_EQ(dm.CustBills().Mode(), TCustBills::kModeOpen);
    EXPECT_EQ(dm.PendBills().Mode(), TCustBills::kModePending);
    EXPECT_EQ(dm.CustBills().Products, &dm.Products());
    EXPECT_EQ(dm.PendBills().Products, &dm.Products());
    EXPECT_EQ(dm.BillSumms().Products, &dm.Products());
    EXPECT_EQ(dm.BillSumms().Bills, &dm.CustBills());
    // Nothing is connected or loaded yet; the language table has its defaults.
    EXPECT_FALSE(t.IsTradingConnected());
    EXPECT_FALSE(dm.TickContainer().Active());
    EXPECT_FALSE(dm.BatchCloseAll());
    EXPECT_FALSE(t.AccountLoaded);
    EXPECT_GT(dm.SYSResources().Count(), 0);
    EXPECT_EQ(dm.SoftDistribution().TradeHost, "10.1.1.1");
    // The collections are registered once, however often asked.
    dm.RegisterTickObservers();
    dm.RegisterTickObservers();
    EXPECT_EQ(dm.TickContainer().ObserverCount(), 4);
    // Without an account there is nothing to refresh.
    std::string err;
    EXPECT_FALSE(dm.RefreshAccount(err));
    EXPECT_EQ(err, dm.ClientTrading().ErrorText(kErrNetwork, DefaultCodeText(kErrNetwork)));
    EXPECT_DOUBLE_EQ(TAppDM::GetTradingDayStart(), 0.25);
  }
  EXPECT_EQ(AppDM, nullptr);
}

// Outside debug mode the endpoints come from the distribution record, even
// when "CntConfig.ini" names others; in debug mode from "CntConfig.ini".
TEST_F(AppDMCreate, EndpointsFollowTheDebugSwitch) {
  WriteDistribution(Distribution());
  WriteClientConfig(File(kClientConfigFile), false);
  struct Case {
    bool Debug;
    const char* Host;
    int TradePort, TickPort;
    const char* DataHost;
    int DataPort;
  };
  const Case cases[] = {
      {false, "10.1.1.1", 7001, 7002, "10.1.1.9", 7009},
      {true, "10.2.2.2", 8001, 8002, "10.2.2.2", 8009},
  };
  for (const Case& c : cases) {
    SetDebugMode(c.Debug);
    TAppDM dm;
    const TClientConfig& cfg = dm.ClientConfig();
    EXPECT_EQ(cfg.ZQV_Host, c.Host) << c.Debug;
    EXPECT_EQ(cfg.Trade_Port, c.TradePort) << c.Debug;
    EXPECT_EQ(cfg.Tick_Port, c.TickPort) << c.Debug;
    EXPECT_EQ(cfg.TickCenter_Host, c.DataHost) << c.Debug;
    EXPECT_EQ(cfg.TickCenter_Port, c.DataPort) << c.Debug;
  }
}

// In debug configuration the language file chosen at login is rewritten at
// exit with every text the run asked for; otherwise it is left alone.
TEST_F(AppDMCreate, LanguageTableIsSavedAtExitInDebugConfigurationOnly) {
  WriteDistribution(Distribution());
  for (const bool debugConfiguration : {true, false}) {
    WriteClientConfig(File(kClientConfigFile), debugConfiguration);
    const std::string lng = File(LanguageFile(kLanguageSimplified));
    std::filesystem::remove(lng);
    {
      TAppDM dm;
      EXPECT_EQ(IsDebugConfiguration(), debugConfiguration);
      dm.SYSResources().CollectionFile = lng;
      dm.SYSResources().LoadFromFile();
      EXPECT_EQ(dm.SYSResources().GetText("frmTest", "AskedKey", "asked"), "asked");
    }
    EXPECT_EQ(FileExists(lng), debugConfiguration);
    if (debugConfiguration) {
      TSYSResources saved;
      saved.CollectionFile = lng;
      EXPECT_TRUE(saved.LoadFromFile());
      EXPECT_GE(saved.IndexOfText("frmTest", "AskedKey"), 0);
    }
  }
  // Without "CntConfig.ini" the debug configuration is off.
  std::filesystem::remove(File(kClientConfigFile));
  SetDebugConfiguration(true);
  TAppDM dm;
  EXPECT_FALSE(IsDebugConfiguration());
}

TEST(ServerList, ItemsMapToGroupsPastEmptyNames) {
  TSoftDistribution d;
  d.TradeHostName = "A";
  d.TradeHostName3 = "C";
  d.TradeHostName5 = "E";
  EXPECT_EQ(ServerListGroups(d), (std::vector<int>{0, 1, 3, 5}));
  EXPECT_EQ(ServerListItemOfGroup(d, 0), 0);
  EXPECT_EQ(ServerListItemOfGroup(d, 1), 1);
  EXPECT_EQ(ServerListItemOfGroup(d, 3), 2);
  EXPECT_EQ(ServerListItemOfGroup(d, 5), 3);
  EXPECT_EQ(ServerListItemOfGroup(d, 2), 0);  // not listed: automatic
  EXPECT_EQ(ServerListItemOfGroup(d, 9), 0);
}

// --- The new updater --------------------------------------------------------------

class ReplaceUpdater : public AppDMFolder {
 protected:
  void SetUp() override {
    AppDMFolder::SetUp();
    m_OldMask = ::umask(022);
    WriteDistribution(Distribution());
    m_Old = File(ProgramFile(kProgramUpdater));
    m_New = File(kUpdaterNewFile);
  }
  void TearDown() override {
    for (pid_t pid : m_Started) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::umask(m_OldMask);
    AppDMFolder::TearDown();
  }
  static unsigned Mode(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  pid_t Start(const std::string& exe) {
    pid_t pid = 0;
    char seconds[] = "30";
    char* argv[] = {const_cast<char*>(exe.c_str()), seconds, nullptr};
    EXPECT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    m_Started.push_back(pid);
    // Until the child runs the copied program.
    for (int i = 0; i < 500; ++i) {
      std::error_code ec;
      if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == exe) break;
      ::usleep(10000);
    }
    return pid;
  }

  mode_t m_OldMask = 0;
  std::string m_Old, m_New;
  std::vector<pid_t> m_Started;
  const std::string m_NewBytes = "#!/bin/sh\necho new updater\n";
};

TEST_F(ReplaceUpdater, NothingToInstallCostsNothing) {
  TAppDM dm;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(dm.ReplaceUpdater());
  EXPECT_LT(clock.elapsed(), 400);
  EXPECT_FALSE(FileExists(m_Old));
}

TEST_F(ReplaceUpdater, ANewUpdaterWithoutAnOldOneIsInstalledAtStart) {
  ASSERT_TRUE(WriteFileAtomic(m_New, m_NewBytes));
  QElapsedTimer clock;
  clock.start();
  TAppDM dm;  // its creation installs the new updater
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_EQ(ReadAll(m_Old), m_NewBytes);
  EXPECT_EQ(Mode(m_Old), 0755u);
  EXPECT_EQ(ReadAll(m_New), m_NewBytes);  // the new file stays for the update list
}

TEST_F(ReplaceUpdater, TheRunningUpdaterIsEndedAndReplaced) {
  std::filesystem::copy_file("/bin/sleep", m_Old);
  std::filesystem::permissions(m_Old, std::filesystem::perms(0755));
  TAppDM dm;
  const pid_t running = Start(m_Old);
  ASSERT_TRUE(WriteFileAtomic(m_New, m_NewBytes));
  dm.UpdaterKillTimeouts.Wait = std::chrono::milliseconds(100);
  EXPECT_TRUE(dm.ReplaceUpdater());
  int status = 0;
  ASSERT_EQ(::waitpid(running, &status, 0), running);
  m_Started.clear();
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadAll(m_Old), m_NewBytes);
  EXPECT_EQ(Mode(m_Old), 0755u);
}

TEST_F(ReplaceUpdater, AFailedCopyKeepsTheOldUpdater) {
  ASSERT_TRUE(WriteFileAtomic(m_Old, "old updater"));
  ASSERT_EQ(::chmod(m_Old.c_str(), 0755), 0);
  TAppDM dm;
  // A new updater whose bytes cannot be read (an I/O error at offset 0).
  std::filesystem::create_symlink("/proc/self/mem", m_New);
  ASSERT_TRUE(FileExists(m_New));
  EXPECT_FALSE(dm.ReplaceUpdater());
  EXPECT_EQ(ReadAll(m_Old), "old updater");
  EXPECT_EQ(Mode(m_Old), 0755u);
}

}  // namespace
