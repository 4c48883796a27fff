/*
 * Checks where the program log is written and the exact bytes of its entries. The fixture gives
 * each test its own program folder and fixes time zone, clock and date formats, so whole files can
 * be compared as text. A test first sets the program file name, from which the log path follows,
 * then writes and reads the file back.
 */
#include "foundation/DebugLog.h"

#include "tests/support/FoundationTestSupport.h"
#include "foundation/GbkText.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// 2024-03-05 14:07:09 UTC.
constexpr std::int64_t kInstantMs = 1709647629000;

class DebugLogTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so the zone is UTC before the clock is fixed
  // at kInstantMs.
  DebugLogTest() : m_Tz("UTC"), m_Clock(kInstantMs) {}
  TempProgramFolder m_Folder;
  ScopedTimeZone m_Tz;
  ScopedClock m_Clock;
  ScopedFormatSettings m_Fs;  // short date yyyy/mm/dd with "-", long time hh:nn:ss
};

TEST_F(DebugLogTest, LogFileIsTheProgramFileWithLogExtension) {
  SetAppFileNameForTests(m_Folder.File("zqvpro"));
  EXPECT_EQ(GetLogFileName(), m_Folder.File("zqvpro.log"));
  SetAppFileNameForTests(m_Folder.File("tool.v2.bin"));
  EXPECT_EQ(GetLogFileName(), m_Folder.File("tool.v2.log"));
  // The dot in app.d belongs to the folder, so .log is appended to the name; for tool.v2.bin only
  // the last extension is replaced.
  SetAppFileNameForTests("/opt/app.d/zqvtum");
  EXPECT_EQ(GetLogFileName(), "/opt/app.d/zqvtum.log");
}

TEST_F(DebugLogTest, FormattedEntryIsOneCrLfLineAfterDateTime) {
  SetAppFileNameForTests(m_Folder.File("zqvpro"));
  WriteLogFmt("%s  %s  Not enough buf  Count: %d  maxlen: %d)", "TMails", "WriteToBuf", 3, 100);
  EXPECT_EQ(ReadAll(m_Folder.File("zqvpro.log")),
            "2024-03-05 14:07:09;TMails  WriteToBuf  Not enough buf  Count: 3  maxlen: 100)\r\n");
}

TEST_F(DebugLogTest, EntriesAppendAndKeepMessagesUnchanged) {
  SetAppFileNameForTests(m_Folder.File("zqvpro"));
  WriteLog("");
  // The line break inside the message goes out as it is, so one entry may span two lines.
  const std::string& gbk = "异常\r\n第二行"_gbk;
  WriteLog(gbk);
  WriteLog("%s %d");  // a message is never a format
  EXPECT_EQ(ReadAll(m_Folder.File("zqvpro.log")),
            "2024-03-05 14:07:09;\r\n2024-03-05 14:07:09;" + gbk + "\r\n2024-03-05 14:07:09;%s %d\r\n");
}

TEST_F(DebugLogTest, MidnightShowsTheDateAlone) {
  SetAppFileNameForTests(m_Folder.File("zqvpro"));
  // Replaces the fixture's instant with one 50,829 seconds earlier, where the time of day is zero
  // and is left out.
  SetClockForTests([] { return std::int64_t{1709596800000}; });  // 2024-03-05 00:00:00 UTC
  WriteLog("x");
  EXPECT_EQ(ReadAll(m_Folder.File("zqvpro.log")), "2024-03-05;x\r\n");
}

TEST_F(DebugLogTest, EntriesOfSeveralThreadsStayWhole) {
  SetAppFileNameForTests(m_Folder.File("zqvpro"));
  constexpr int kThreads = 4;
  constexpr int kEntries = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEntries; ++i) WriteLogFmt("thread %d entry %d", t, i);
    });
  for (auto& th : threads) th.join();
  const std::string log = ReadAll(m_Folder.File("zqvpro.log"));
  std::vector<std::string> lines;
  SplitText(log, "\r\n", lines, true);
  // 4 threads with 200 entries each must give 800 lines; a lost entry changes the count, and one
  // torn at its start fails the prefix check below.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEntries));
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("2024-03-05 14:07:09;thread ", 0), 0u) << line;
}

TEST_F(DebugLogTest, UnwritableLogLosesTheEntrySilently) {
  // The folder does not exist and is not created by the write, which neither throws nor reports
  // anything.
  SetAppFileNameForTests(m_Folder.File("missing-folder/zqvpro"));
  WriteLog("lost");
  EXPECT_FALSE(FileExists(m_Folder.File("missing-folder/zqvpro.log")));
}

}  // namespace
