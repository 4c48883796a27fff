/*
 * Checks the distribution writer by loading its output through the client's own readers. One test
 * compares bytes with a fixture, one writes a run folder for a set of server ports and reads it
 * back both as a distribution file and as client configuration, and one checks that bad endpoints
 * are refused and leave no file. The readers find their folder through a shared application
 * directory, so the second test sets it before loading and resets it at the end.
 */
#include "simulator/DistributionWriter.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "foundation/FileUtil.h"
#include "client/UClientConfig.h"
#include "client/ULaunchSwitches.h"
#include "records/USoftDistribution.h"

namespace {

QByteArray ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Our writer against the independently written fixture: read it, write it
// back without pictures, and compare the bytes.
TEST(DistributionWriter, WritesTheFixtureBytesBack) {
  const std::string fixture = std::string(DEXARO_FIXTURES) + "/distribution/record_only.dst";
  TSoftDistribution d;
  std::string err;
  ASSERT_TRUE(d.LoadDistributionFile(fixture, err)) << err;
  QTemporaryDir tmp;
  const std::string out = tmp.path().toStdString() + "/Distribution.dst";
  ASSERT_TRUE(WriteDistributionFile(out, d, {}, {}, &err)) << err;
  // With both picture arguments empty, the writer is expected to end with eight zero bytes that
  // the record-only fixture lacks.
  EXPECT_EQ(ReadAll(out), ReadAll(fixture) + QByteArray(8, '\0'));
}

TEST(DistributionWriter, DebugRunFilesPointAtTheServer) {
  QTemporaryDir tmp;
  const std::string dir = tmp.path().toStdString() + "/run";
  TSimEndpoints ep;
  ep.Host = "127.0.0.1";
  ep.TradePort = 41001;
  ep.TickPort = 41002;
  ep.DataPort = 41003;
  ep.UpdatePort = 41021;
  ep.NewsPort = 41080;
  std::string err;
  ASSERT_TRUE(WriteSimulatorDistribution(dir, ep, &err)) << err;

  SetAppDirForTests(dir);
  TSoftDistribution d;
  ASSERT_TRUE(d.LoadDistributionFile(TSoftDistribution::DistributionFileName(), err)) << err;
  EXPECT_EQ(d.SoftName, "Dexaro");
  for (const std::string* host : {&d.TradeHost, &d.TradeHostB, &d.TradeHost2B, &d.TradeHost5, &d.DataHost2})
    EXPECT_EQ(*host, "127.0.0.1");
  for (const std::int32_t port : {d.TradePort, d.TradePort3, d.TradePort5}) EXPECT_EQ(port, 41001);
  for (const std::int32_t port : {d.TickPort, d.TickPort2, d.TickPort5}) EXPECT_EQ(port, 41002);
  EXPECT_EQ(d.DataPort, 41003);
  EXPECT_EQ(d.UpdateHost, "127.0.0.1");
  EXPECT_EQ(d.UpdatePort, 41021);
  EXPECT_FALSE(d.TradeHostName4.empty());
  EXPECT_FALSE(d.ImgSoftTitle.isNull());
  EXPECT_FALSE(d.ImgCompTitle.isNull());

  // Debug mode stays on only for the load, and both settings are put back before the checks, which
  // read values already held in c.
  SetDebugMode(true);
  TClientConfig c;
  c.LoadClientConfig();
  SetDebugMode(false);
  SetAppDirForTests({});
  EXPECT_EQ(c.ZQV_Host, "127.0.0.1");
  EXPECT_EQ(c.Trade_Port, 41001);
  EXPECT_EQ(c.Tick_Port, 41002);
  EXPECT_EQ(c.TickCenter_Port, 41003);
  SetAppDirForTests(dir);
  EXPECT_EQ(TClientConfig::ReadNewsServer(), "http://127.0.0.1:41080");
  SetAppDirForTests({});
}

TEST(DistributionWriter, RefusesSharedOrBadPorts) {
  QTemporaryDir tmp;
  // Each row breaks one rule: 41002 used twice, port 0, port 70000 above the limit of 65535, and
  // an empty host.
  const TSimEndpoints cases[] = {
      {"127.0.0.1", 41001, 41002, 41002, 0},
      {"127.0.0.1", 0, 41002, 41003, 0},
      {"127.0.0.1", 41001, 70000, 41003, 0},
      {"", 41001, 41002, 41003, 0},
  };
  for (const TSimEndpoints& ep : cases) {
    std::string err;
    EXPECT_FALSE(WriteSimulatorDistribution(tmp.path().toStdString(), ep, &err));
    EXPECT_FALSE(err.empty());
  }
  EXPECT_FALSE(QFile::exists(tmp.path() + "/Distribution.dst"));
}

}  // namespace
