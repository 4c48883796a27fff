// Shared pieces of the data-module tests: a temporary program folder with a
// distribution file, and the program-wide switches put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

#include "simulator/DistributionWriter.h"
#include "foundation/FileUtil.h"
#include "foundation/ProgramNames.h"
#include "client/UAppDM.h"
#include "client/ULaunchSwitches.h"
#include "records/USoftDistribution.h"

namespace appdmtest {

class AppDMFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    SetAppDirForTests(Path());
    SetDebugMode(false);
    SetDebugConfiguration(false);
  }
  void TearDown() override {
    SetDebugMode(false);
    SetDebugConfiguration(false);
    SetAppDirForTests({});
  }

  std::string Path() const { return m_Dir.path().toStdString(); }
  std::string File(const std::string& name) const { return Path() + "/" + name; }

  // Writes "Distribution.dst" without title pictures.
  void WriteDistribution(const TSoftDistribution& rec) {
    std::string err;
    ASSERT_TRUE(WriteDistributionFile(File(kDistributionFile), rec, {}, {}, &err)) << err;
  }

  QTemporaryDir m_Dir;
};

}  // namespace appdmtest
