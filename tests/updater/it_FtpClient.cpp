// The FTP client against a real FTP server on loopback.
#include "tests/updater/FtpTestServer.h"
#include "updater/UFtpClient.h"
#include "tests/updater/UpdaterTestUtil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace updtest;

namespace {

// Checks TFtpClient from both ends: the values its calls return, and the commands the loopback
// server logged while serving them. A test puts its files under a temporary root, starts a
// TFtpTestServer on it, fills in the client through Connectable and then calls Connect, on which
// Size and Get depend. Faults such as a cut, a stall or a refused SIZE are asked of the server by
// its start arguments, so the client code under test stays the same.
class FtpClientIt : public ::testing::Test {
 protected:
  // Only fills in settings and does not connect, so a test can still change one, such as the user
  // name or host, before it calls Connect.
  void Connectable(TFtpClient& c, int port, const std::string& password = "kelvorimbat",
                   const TFtpLimits& limits = QuickLimits()) {
    c.SetHost("127.0.0.1");
    c.SetPort(port);
    c.SetUserName("zqvuser");
    c.SetPassword(password);
    c.SetLimits(limits);
  }
  std::string Root() const { return m_Dir.path().toStdString(); }
  // Qt cannot name the GBK files the server side keeps; remove them by bytes.
  void TearDown() override { std::filesystem::remove_all(Root()); }

  QTemporaryDir m_Dir;
};

TEST_F(FtpClientIt, LogsInOnceAndFetchesRawBackslashNamesInBinaryOverPasv) {
  const std::string body = Pattern(300000, 1) + "\r\n\n\r";  // line ends must pass untouched
  PutFile(Root(), "bin/zqvpro", body);
  const std::string gbkName = "\xCA\xFD\xBE\xDD.dat";  // "数据.dat" in GBK
  PutFile(Root(), "data/" + gbkName, "gbk");
  TFtpTestServer server(m_Dir.path());

  TFtpClient c;
  Connectable(c, server.Port());
  std::vector<std::int64_t> work;
  int begins = 0, ends = 0, idles = 0;
  c.OnWorkBegin = [&] { ++begins; };
  c.OnWork = [&](std::int64_t n) { work.push_back(n); };
  c.OnWorkEnd = [&] { ++ends; };
  c.OnIdle = [&] { ++idles; };

  ASSERT_TRUE(c.Connect()) << c.LastError();
  EXPECT_EQ(c.Size("\\bin\\zqvpro"), static_cast<std::int64_t>(body.size()));
  std::string got;
  ASSERT_TRUE(c.Get("\\bin\\zqvpro", got, 1u << 30)) << c.LastError();
  EXPECT_EQ(got, body);
  EXPECT_EQ(c.Size("\\data\\" + gbkName), 3);
  ASSERT_TRUE(c.Get("\\data\\" + gbkName, got, 100));
  EXPECT_EQ(got, "gbk");

  // Two Get calls give two begin/end pairs; the two Size calls between them must raise neither
  // event.
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
  ASSERT_FALSE(work.empty());
  // OnWork reports a running total that restarts with each transfer: the last value is the 3 bytes
  // of the GBK file, while 300004, the size of the first body, appears earlier in the list.
  EXPECT_EQ(work.back(), 3);
  EXPECT_TRUE(std::find(work.begin(), work.end(), static_cast<std::int64_t>(body.size())) != work.end());
  EXPECT_GT(idles, 0);

  EXPECT_EQ(server.CommandsOf("USER").size(), 1u);
  EXPECT_EQ(server.CommandsOf("PASS").size(), 1u);
  EXPECT_TRUE(server.CommandsOf("EPSV").empty());
  // One data connection per Get; a Size needs none.
  EXPECT_EQ(server.CommandsOf("PASV").size(), 2u);
  EXPECT_FALSE(server.CommandsOf("TYPE").empty());
  for (const std::string& t : server.CommandsOf("TYPE")) EXPECT_EQ(t, "TYPE I");
  const auto retr = server.CommandsOf("RETR");
  // The backslashes and GBK bytes reach the server as given, and the whole path travels in one
  // command, hence no CWD below.
  EXPECT_EQ(retr, (std::vector<std::string>{"RETR \\bin\\zqvpro", "RETR \\data\\" + gbkName}));
  EXPECT_FALSE(server.CommandsOf("SIZE").empty());
  EXPECT_TRUE(server.CommandsOf("CWD").empty());
  server.ExpectNoWrites();
}

TEST_F(FtpClientIt, SizeIsMinusOneUnlessTheReplyIs213) {
  PutFile(Root(), "list.dat", "abc");
  PutFile(Root(), "empty.dat", "");
  {
    TFtpTestServer server(m_Dir.path());
    TFtpClient c;
    Connectable(c, server.Port());
    ASSERT_TRUE(c.Connect());
    EXPECT_EQ(c.Size("list.dat"), 3) << c.LastError();
    // An empty file gives 0, which callers must be able to tell from the -1 of a failure.
    EXPECT_EQ(c.Size("empty.dat"), 0);
    EXPECT_EQ(c.Size("missing.dat"), -1);  // 550
    EXPECT_EQ(c.Size(""), -1);
    EXPECT_EQ(c.Size("sub/"), -1);
  }
  {
    TFtpTestServer server(m_Dir.path(), {"--no-size"});
    TFtpClient c;
    Connectable(c, server.Port());
    ASSERT_TRUE(c.Connect());
    EXPECT_EQ(c.Size("list.dat"), -1);  // 502
    // A refused SIZE is not sent a second time.
    EXPECT_EQ(server.CommandsOf("SIZE").size(), 1u);
  }
}

TEST_F(FtpClientIt, RefusedOrUnreachableLogInFails) {
  TFtpTestServer server(m_Dir.path());
  struct Case {
    const char* what;
    int port;
    const char* user;
    const char* password;
  } cases[] = {
      {"wrong password (530)", server.Port(), "zqvuser", "nope"},
      {"no user name", server.Port(), "", "kelvorimbat"},
      {"port closed", ClosedPort(), "zqvuser", "kelvorimbat"},
      {"port out of range", 70000, "zqvuser", "kelvorimbat"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TFtpClient c;
    Connectable(c, k.port, k.password);
    // Replaces the name Connectable has set, so the case without a user name really reaches
    // Connect empty.
    c.SetUserName(k.user);
    EXPECT_FALSE(c.Connect());
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(c.LastError().empty());
    EXPECT_EQ(c.Size("x"), -1);
    std::string out;
    EXPECT_FALSE(c.Get("x", out, 10));
  }
  TFtpClient c;
  Connectable(c, server.Port());
  // Port, user and password are good here, so only the slash in the host can make Connect fail.
  c.SetHost("127.0.0.1/evil");
  EXPECT_FALSE(c.Connect());
}

TEST_F(FtpClientIt, ABrokenOffTransferFailsAndGivesNoBytes) {
  PutFile(Root(), "cut.bin", Pattern(200000, 2));
  PutFile(Root(), "big.bin", Pattern(5000, 3));
  TFtpTestServer server(m_Dir.path(), {"--cut", "cut.bin:70000"});
  TFtpClient c;
  Connectable(c, server.Port());
  ASSERT_TRUE(c.Connect());
  // Starts non-empty so that the check below proves Get clears the string on failure instead of
  // leaving it alone.
  std::string out = "old";
  int ends = 0;
  c.OnWorkEnd = [&] { ++ends; };
  EXPECT_FALSE(c.Get("cut.bin", out, 1u << 30));
  EXPECT_TRUE(out.empty());
  // The end event comes after a failed transfer too, so a progress display can be closed.
  EXPECT_EQ(ends, 1);
  // More bytes than the caller allows: refused.
  EXPECT_FALSE(c.Get("big.bin", out, 4999));
  EXPECT_TRUE(out.empty());
  // The client carries on afterwards.
  ASSERT_TRUE(c.Get("big.bin", out, 5000)) << c.LastError();
  // The limit is inclusive: 5000 bytes pass with a limit of 5000 and fail with 4999.
  EXPECT_EQ(out, Pattern(5000, 3));
}

TEST_F(FtpClientIt, AStalledServerEndsTheCallInsteadOfHanging) {
  PutFile(Root(), "stall.bin", Pattern(300000, 4));
  {
    TFtpTestServer server(m_Dir.path(), {"--stall", "stall.bin:1000"});
    TFtpClient c;
    Connectable(c, server.Port(), "kelvorimbat", StallLimits());
    ASSERT_TRUE(c.Connect());
    QElapsedTimer t;
    t.start();
    std::string out;
    EXPECT_FALSE(c.Get("stall.bin", out, 1u << 30));
    // Far above the one or two seconds of StallLimits, so only a real hang fails on a busy
    // machine.
    EXPECT_LT(t.elapsed(), 15000);
  }
  {
    TFtpTestServer server(m_Dir.path(), {"--silent"});  // never says hello
    TFtpClient c;
    Connectable(c, server.Port(), "kelvorimbat", StallLimits());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(c.Connect());
    EXPECT_LT(t.elapsed(), 15000);
  }
}

TEST_F(FtpClientIt, NamesCannotCarryExtraCommands) {
  PutFile(Root(), "a.dat", "a");
  TFtpTestServer server(m_Dir.path());
  TFtpClient c;
  Connectable(c, server.Port());
  ASSERT_TRUE(c.Connect());
  std::string out;
  // Sent as it stands, the line break would end the RETR line and make the rest a DELE command of
  // its own.
  EXPECT_FALSE(c.Get("a.dat\r\nDELE a.dat", out, 100));
  // The length 7 keeps the zero byte and the x. Cut at the zero, the name would be a.dat, which
  // exists with size 1, so -1 shows the whole name was judged.
  EXPECT_EQ(c.Size(std::string("a.dat\0x", 7)), -1);
  EXPECT_EQ(ReadAll(Root() + "/a.dat"), "a");
  for (const std::string& cmd : server.Commands()) EXPECT_EQ(cmd.find("DELE"), std::string::npos) << cmd;
  server.ExpectNoWrites();
}

}  // namespace
