#include "UUpdateItems.h"

#include "FileUtil.h"

TMd5Digest MD5File(const std::string& path) {
  TMd5Digest digest{};
  if (!Md5FileDigest(path, digest)) digest = Md5Digest({});
  return digest;
}

std::string GetFileMD5(const std::string& path) {
  if (!FileExists(path)) return {};
  return Md5ToHex(MD5File(path));
}

bool SameCheckSum(const std::string& digestHex, const std::string& checkSum) {
  if (digestHex.empty() || digestHex.size() != checkSum.size()) return false;
  for (std::size_t i = 0; i < digestHex.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(digestHex[i]);
    unsigned char b = static_cast<unsigned char>(checkSum[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
  }
  return true;
}
