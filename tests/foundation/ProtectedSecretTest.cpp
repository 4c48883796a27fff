#include "foundation/ProtectedSecret.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QTemporaryDir>

#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

class ProtectedSecretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Tmp.isValid());
    m_Folder = std::filesystem::path(m_Tmp.path().toStdString()) / "config" / "dexaro";
    SetSecretKeyFolder(m_Folder);
  }
  void TearDown() override { SetSecretKeyFolder({}); }

  static mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  }

  QTemporaryDir m_Tmp;
  std::filesystem::path m_Folder;
};

TEST_F(ProtectedSecretTest, RoundTripCreatesAPrivateKeyFile) {
  const std::string clear = "p\xC3\xA4ss word\x01";
  const std::optional<std::string> sealed = ProtectSecret(clear);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_TRUE(IsProtectedSecret(*sealed));
  // Sealed, not merely encoded: the clear bytes are not in the decoded box.
  const QByteArray box =
      QByteArray::fromBase64(QByteArray::fromStdString(sealed->substr(kProtectedSecretMarker.size())),
                             QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  EXPECT_GT(box.size(), static_cast<qsizetype>(clear.size()));
  EXPECT_FALSE(box.contains("ss word"));
  // Only characters that stay one ini value: no '=', '/', '+', blanks or line breaks.
  EXPECT_EQ(sealed->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_:"),
            std::string::npos);
  EXPECT_EQ(UnprotectSecret(*sealed), clear);

  // A fresh nonce each time.
  EXPECT_NE(ProtectSecret(clear), sealed);

  EXPECT_EQ(ModeOf(SecretKeyFile()), 0600u);
  EXPECT_EQ(ModeOf(m_Folder), 0700u);
  EXPECT_EQ(std::filesystem::file_size(SecretKeyFile()), 32u);
}

TEST_F(ProtectedSecretTest, ClearAndEmptyValues) {
  EXPECT_EQ(ProtectSecret(""), std::string());
  EXPECT_EQ(UnprotectSecret("plain text"), "plain text");
  EXPECT_EQ(UnprotectSecret(""), std::string());
  // Nothing was protected, so no key file was made.
  EXPECT_FALSE(std::filesystem::exists(SecretKeyFile()));
}

TEST_F(ProtectedSecretTest, ValuesThatDoNotOpen) {
  const std::string sealed = ProtectSecret("secret").value();

  std::string flipped = sealed;
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  const std::string cases[] = {
      flipped,                                       // tampered box
      sealed.substr(0, sealed.size() - 4),           // cut short
      std::string(kProtectedSecretMarker),           // marker alone
      std::string(kProtectedSecretMarker) + "!!*#",  // not Base64
      std::string(kProtectedSecretMarker) + std::string(20000, 'A'),
  };
  for (const std::string& c : cases) EXPECT_FALSE(UnprotectSecret(c).has_value()) << c.substr(0, 40);

  // Another user's key (another key folder) does not open it.
  SetSecretKeyFolder(m_Folder.parent_path() / "other");
  EXPECT_FALSE(UnprotectSecret(sealed).has_value());
  EXPECT_FALSE(std::filesystem::exists(SecretKeyFile())) << "reading never creates a key";
}

TEST_F(ProtectedSecretTest, KeyFileChecks) {
  const std::string sealed = ProtectSecret("secret").value();
  // A key file others may read is narrowed to 0600 and still used.
  ASSERT_EQ(::chmod(SecretKeyFile().c_str(), 0644), 0);
  EXPECT_EQ(UnprotectSecret(sealed), "secret");
  EXPECT_EQ(ModeOf(SecretKeyFile()), 0600u);

  // A key file of the wrong size is refused, not overwritten.
  { std::ofstream(SecretKeyFile(), std::ios::binary | std::ios::trunc) << "short"; }
  EXPECT_FALSE(UnprotectSecret(sealed).has_value());
  EXPECT_FALSE(ProtectSecret("x").has_value());
  EXPECT_EQ(std::filesystem::file_size(SecretKeyFile()), 5u);
}

}  // namespace
