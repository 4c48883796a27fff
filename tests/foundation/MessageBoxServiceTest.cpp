/*
 * Checks that ShowInfo and AskYesNo go through a replaceable service. By default their texts land
 * in the log file and a question is answered No; with the recording fake set, the texts are
 * collected there and its Answer field decides the reply.
 */
#include "foundation/MessageBoxService.h"

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "tests/support/FoundationTestSupport.h"
#include "tests/support/RecordingServices.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxes, ServiceIsInjectableAndDefaultsToLogAndNo) {
  TempProgramFolder folder;
  EXPECT_FALSE(AskYesNo(nullptr, "close?"));  // the default answers No
  ShowInfo(nullptr, "done");
  const std::string log = ReadAll(GetLogFileName());
  EXPECT_NE(log.find("询问"_gbk + ": close?"), std::string::npos);
  EXPECT_NE(log.find("信息"_gbk + ": done"), std::string::npos);

  auto fake = std::make_shared<TRecordingMessageBoxes>();
  SetMessageBoxService(fake);
  ShowInfo(nullptr, "info");
  EXPECT_TRUE(AskYesNo(nullptr, "sure?"));
  fake->Answer = false;
  EXPECT_FALSE(AskYesNo(nullptr, "again?"));
  EXPECT_EQ(fake->Infos, std::vector<std::string>{"info"});
  EXPECT_EQ(fake->Questions, (std::vector<std::string>{"sure?", "again?"}));
  // Null takes the fake out again, so later tests in this process do not reach it.
  SetMessageBoxService(nullptr);
  EXPECT_NE(GetMessageBoxService(), fake);
}

}  // namespace
