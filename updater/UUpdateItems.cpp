/*
 * Hashes local files and compares hexadecimal digests with the list's checksums.
 */
#include "updater/UUpdateItems.h"

#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"

TMd5Digest MD5File(const std::string& path) {
  TMd5Digest digest{};
  if (!Md5FileDigest(path, digest)) digest = Md5Digest({});
  return digest;
}

std::string GetFileMD5(const std::string& path) {
  // SameCheckSum rejects this empty text, so a missing file never matches.
  if (!FileExists(path)) return {};
  return Md5ToHex(MD5File(path));
}

bool SameCheckSum(const std::string& digestHex, const std::string& checkSum) {
  return !digestHex.empty() && GbkSameText(digestHex, checkSum);
}
