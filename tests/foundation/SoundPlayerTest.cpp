#include "foundation/SoundPlayer.h"

#include "foundation/FileUtil.h"
#include "foundation/ProgramNames.h"
#include "tests/support/FoundationTestSupport.h"
#include "tests/support/RecordingServices.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(PlaySound, MissingFileOrNoDeviceIsQuiet) {
  TempProgramFolder folder;
  EXPECT_FALSE(PlaySoundFile(folder.File(kWarningSoundFile)));
  // A valid, tiny wave file: plays where there is sound, is skipped where
  // there is none; either way the call returns at once.
  const std::string wav = FromHex(
      "52494646 2c000000 57415645 666d7420 10000000 0100 0100 401f0000 401f0000 0100 0800"
      "64617461 08000000 8080808080808080");
  ASSERT_TRUE(WriteFileAtomic(folder.File(kWarningSoundFile), wav));
  const auto start = std::chrono::steady_clock::now();
  PlaySoundFile(folder.File(kWarningSoundFile));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(PlaySound, TestsCanPutAPlayerInPlace) {
  TempProgramFolder folder;
  ASSERT_TRUE(WriteFileAtomic(folder.File(kWarningSoundFile), "RIFF"));
  // The player gets the existing files only.
  TRecordingServices services;
  EXPECT_TRUE(PlaySoundFile(folder.File(kWarningSoundFile)));
  EXPECT_FALSE(PlaySoundFile(folder.File("missing.wav")));
  EXPECT_EQ(services.Sounds, std::vector<std::string>{folder.File(kWarningSoundFile)});
}

}  // namespace
