/*
 * Checks how TClientConfig fills itself from two INI-style files, "CntConfig.ini" and "user.cfg",
 * and how it writes the user's settings back. Most tests put raw bytes into a temporary program
 * folder, load a fresh object and compare its fields; the save tests then read the file's bytes
 * again and load another object from them. The program folder, key folder and debug mode are set
 * through free functions, so they must be in place before a load or save. The last test needs no
 * files: it pins the order and kinds of the published properties.
 */
#include "client/UClientConfig.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/ProtectedSecret.h"
#include "client/ULaunchSwitches.h"

namespace {

// Each test runs with its own program folder and key folder.
class UClientConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Tmp.isValid());
    m_Dir = m_Tmp.path().toStdString();
    SetAppDirForTests(m_Dir);
    SetSecretKeyFolder(m_Dir + "/keys");
  }
  // The debug mode and folder settings outlive the fixture object, so a mode left on by one test
  // would change what the next one loads. QTemporaryDir deletes the folder later, when the fixture
  // is destroyed.
  void TearDown() override {
    SetDebugMode(false);
    SetSecretKeyFolder({});
    SetAppDirForTests({});
  }

  // Binary mode keeps each \r\n as written. The temporary stream closes at the end of the
  // statement, so the bytes are on disk before the caller loads them.
  void Write(const char* name, const std::string& bytes) {
    std::ofstream(m_Dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  // A missing file gives an empty string, so a later find fails rather than the read.
  std::string Read(const char* name) {
    std::ifstream in(m_Dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  QTemporaryDir m_Tmp;
  std::string m_Dir;
};

// The server values differ from the defaults, so a test can tell which source won. The proxy keys
// here are decoys, and Tick_Interval=0 tests the fallback.
const char* const kOtherServers =
    "[SvrConfig]\r\nZQV_Host=10.1.1.1\r\nTrade_Port=5001\r\nTick_Port=5002\r\nTick_Interval=0\r\n"
    "TickCenter_Host=10.2.2.2\r\nTickCenter_Port=5003\r\nProxyHost=from.cntconfig\r\nProxyIs=3\r\n"
    "[Client]\r\nDebug=1\r\n";

TEST_F(UClientConfigTest, NoFilesGiveTheDefaults) {
  TClientConfig c;
  c.LoadClientConfig();
  EXPECT_EQ(c.ZQV_Host, "127.0.0.1");
  EXPECT_EQ(c.Trade_Port, 4791);
  EXPECT_EQ(c.Tick_Port, 4792);
  EXPECT_EQ(c.Tick_Interval, 500);
  EXPECT_EQ(c.TickCenter_Host, "127.0.0.1");
  EXPECT_EQ(c.TickCenter_Port, 4792);
  EXPECT_EQ(c.Language, "Simplified");
  EXPECT_EQ(c.ProxyIs, 0);
  EXPECT_EQ(c.ProxyPort, 1080);
  EXPECT_TRUE(c.ProxyHost.empty());
  EXPECT_TRUE(c.UserList.empty());
  EXPECT_FALSE(c.SavePassword);
  EXPECT_FALSE(TClientConfig::ReadDebugConfiguration());
}

TEST_F(UClientConfigTest, ServerSectionCountsOnlyInDebugMode) {
  Write("CntConfig.ini", kOtherServers);
  Write("user.cfg", "[NetSetting]\r\nFirewallHost=from.usercfg\r\n");

  // The file already says Debug=1, yet this load keeps the defaults: loading does not switch the
  // mode on, SetDebugMode does.
  TClientConfig normal;
  normal.LoadClientConfig();
  EXPECT_EQ(normal.ZQV_Host, "127.0.0.1");
  EXPECT_EQ(normal.Trade_Port, 4791);
  EXPECT_EQ(normal.TickCenter_Port, 4792);

  SetDebugMode(true);
  TClientConfig debug;
  debug.LoadClientConfig();
  EXPECT_EQ(debug.ZQV_Host, "10.1.1.1");
  EXPECT_EQ(debug.Trade_Port, 5001);
  EXPECT_EQ(debug.Tick_Port, 5002);
  EXPECT_EQ(debug.Tick_Interval, 500);  // 0 in the file: defaulted
  EXPECT_EQ(debug.TickCenter_Host, "10.2.2.2");
  EXPECT_EQ(debug.TickCenter_Port, 5003);
  // The proxy always comes from "user.cfg".
  EXPECT_EQ(debug.ProxyHost, "from.usercfg");
  // ProxyIs=3 stands in "CntConfig.ini" and "user.cfg" names no type, so the default 0 remains.
  EXPECT_EQ(debug.ProxyIs, 0);
}

TEST_F(UClientConfigTest, DebugConfigurationSwitch) {
  // Section and key match in any case, and 5 counts as on like 1. Text that is no number, or the
  // key under another section, counts as off.
  const std::pair<const char*, bool> cases[] = {
      {"[Client]\r\nDebug=1\r\n", true},     {"[client]\r\ndebug=5\r\n", true},
      {"[Client]\r\nDebug=0\r\n", false},    {"[Client]\r\nDebug=yes\r\n", false},
      {"[SvrConfig]\r\nDebug=1\r\n", false},
  };
  for (const auto& [text, on] : cases) {
    Write("CntConfig.ini", text);
    EXPECT_EQ(TClientConfig::ReadDebugConfiguration(), on) << text;
  }
}

TEST_F(UClientConfigTest, UserSettingsRoundTripInGbk) {
  const std::string& chinese = "简体中文"_gbk;
  const std::string& proxyUser = "代理用户"_gbk;
  // The keys in the file differ from the field names: FirewallTypes fills ProxyIs, and
  // SYSResourceFile fills Language.
  Write("user.cfg",
        "[userConfig]\r\nSYSResourceFile=" + chinese +
            "\r\nlastuser=Bob\r\nLastUserType=1\r\nLastServer=3\r\nLastNet=2\r\nsavepassword=yes\r\n"
            "[userlisg]\r\nAlice=Alice\r\nbob=bob\r\n"
            "[NetSetting]\r\nFirewallTypes=3\r\nFirewallHost=proxy.example\r\nFirewallPort=3128\r\n"
            "FirewallUser=" +
            proxyUser +
            "\r\nFirewallPassword=clear-proxy-pw\r\n"
            "[Other]\r\nKeep=me\r\n");
  TClientConfig c;
  c.LoadUserConfig();
  EXPECT_EQ(c.Language, chinese);
  EXPECT_EQ(c.LastUser, "Bob");
  EXPECT_EQ(c.LastUserType, 1);
  EXPECT_EQ(c.LastServer, 3);
  EXPECT_EQ(c.LastNet, 2);
  EXPECT_FALSE(c.SavePassword) << "only \"1\" is true";
  EXPECT_EQ(c.UserList, (std::vector<std::string>{"Alice", "bob"}));
  EXPECT_EQ(c.ProxyIs, 3);
  EXPECT_EQ(c.ProxyHost, "proxy.example");
  EXPECT_EQ(c.ProxyPort, 3128);
  EXPECT_EQ(c.ProxyUser, proxyUser);
  EXPECT_EQ(c.ProxyPassword, "clear-proxy-pw") << "a clear value from an older file is read";

  // Login as a new user; "Bob" differs from "bob" only in case and is not added again.
  c.UserPassword = "saved-pw";
  c.SavePassword = true;
  ASSERT_TRUE(c.SaveUserConfig());
  // SaveUserConfig also updates UserList in the object: an unknown LastUser goes to the end, and
  // existing entries keep their place and spelling.
  EXPECT_EQ(c.UserList, (std::vector<std::string>{"Alice", "bob"}));
  c.LastUser = "张三"_gbk;
  ASSERT_TRUE(c.SaveUserConfig());
  EXPECT_EQ(c.UserList, (std::vector<std::string>{"Alice", "bob", "张三"_gbk}));

  const std::string file = Read("user.cfg");
  EXPECT_NE(
      file.find("[userlisg]\r\nAlice=Alice\r\nbob=bob\r\n" + "张三"_gbk + "=" + "张三"_gbk),
      std::string::npos)
      << file;
  EXPECT_NE(file.find("savepassword=1\r\n"), std::string::npos);
  EXPECT_NE(file.find("[Other]\r\nKeep=me"), std::string::npos) << "what the program does not know stays";
  // Both passwords are now protected; neither appears in the clear.
  EXPECT_EQ(file.find("clear-proxy-pw"), std::string::npos);
  EXPECT_EQ(file.find("saved-pw"), std::string::npos);
  // The proxy password was loaded as clear text, so one load and save is enough to convert an
  // older file.
  EXPECT_NE(file.find("FirewallPassword=dxsb1:"), std::string::npos);
  EXPECT_NE(file.find("userpassword=dxsb1:"), std::string::npos);

  TClientConfig back;
  back.LoadUserConfig();
  EXPECT_EQ(back.Language, chinese);
  EXPECT_EQ(back.LastUser, "张三"_gbk);
  EXPECT_EQ(back.UserList, c.UserList);
  EXPECT_TRUE(back.SavePassword);
  EXPECT_EQ(back.UserPassword, "saved-pw");
  EXPECT_EQ(back.ProxyPassword, "clear-proxy-pw");
  EXPECT_EQ(back.ProxyUser, proxyUser);
}

TEST_F(UClientConfigTest, ProtectedValueThatDoesNotOpenReadsEmpty) {
  TClientConfig c;
  c.ProxyPassword = "proxy-secret";
  // SavePassword is still false here, yet the password is read back below: the flag does not
  // decide whether it is written.
  c.UserPassword = "user-secret";
  ASSERT_TRUE(c.SaveUserConfig());

  // A tampered value reads as empty; the other still opens.
  std::string file = Read("user.cfg");
  const std::string marker = "FirewallPassword=dxsb1:";
  const std::size_t at = file.find(marker);
  // Without this stop, npos would go into the index arithmetic below.
  ASSERT_NE(at, std::string::npos);
  // Flips the lowest bit of the sixth character after the prefix; the length and the rest of the
  // file stay the same.
  file[at + marker.size() + 5] ^= 1;
  Write("user.cfg", file);
  TClientConfig tampered;
  tampered.LoadUserConfig();
  EXPECT_TRUE(tampered.ProxyPassword.empty());
  EXPECT_EQ(tampered.UserPassword, "user-secret");

  // Under another user's key (a copied file) nothing opens.
  SetSecretKeyFolder(m_Dir + "/another-user");
  // The user password was not altered in the file, so an empty result can come only from the
  // changed key folder.
  TClientConfig copied;
  copied.LoadUserConfig();
  EXPECT_TRUE(copied.UserPassword.empty());
}

TEST(WireOrder, TClientConfig) {
  std::vector<std::string> names;
  for (const TPropInfo& p : TClientConfig::ClassProperties().Props) names.emplace_back(p.Name);
  // Names are in byte order with case counting: "TickCenter_Host" precedes "Tick_Interval" because
  // 'C' (0x43) is below '_' (0x5F). A sort that ignores case would swap them. User settings such
  // as LastUser are not published.
  EXPECT_EQ(names, (std::vector<std::string>{"ProxyHost", "ProxyIs", "ProxyPassword", "ProxyPort",
                                             "ProxyUser", "TickCenter_Host", "TickCenter_Port",
                                             "Tick_Interval", "Tick_Port", "Trade_Port", "ZQV_Host"}));
  for (const TPropInfo& p : TClientConfig::ClassProperties().Props) {
    const bool text = p.Name == "ZQV_Host" || p.Name == "TickCenter_Host" || p.Name == "ProxyHost" ||
                      p.Name == "ProxyUser" || p.Name == "ProxyPassword";
    EXPECT_EQ(p.Kind, text ? TPropKind::AnsiString : TPropKind::Integer) << p.Name;
    if (!text) {
      EXPECT_EQ(p.OrdType, TOrdType::S32) << p.Name;
    }
  }
}

}  // namespace
