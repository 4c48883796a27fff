// Small helpers of the updater's tests: files by raw byte names (the server
// side keeps GBK names as they are), and short limits for the FTP calls.
#pragma once

#include "foundation/Md5.h"
#include "foundation/GbkText.h"
#include "foundation/MemoryStream.h"
#include "updater/UFtpClient.h"
#include "records/USoftDistribution.h"
#include "updater/UTerminalLauncher.h"
#include "updater/UUpdateItems.h"

#include <QByteArray>
#include <QTcpServer>

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace updtest {

// Writes bytes to a file whose name is given as raw bytes under root,
// creating its folders; returns the full path.
inline std::string PutFile(const std::string& root, const std::string& rel, const std::string& bytes) {
  const std::filesystem::path p = std::filesystem::path(root) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  return p.string();
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Limits for tests that do not wait on them: long enough for a loaded
// machine, so that a slow test server never looks like a stalled one.
inline TFtpLimits QuickLimits() {
  TFtpLimits l;
  l.ConnectTimeoutMs = 10000;
  l.ResponseTimeoutSec = 10;
  l.LowSpeedLimit = 1;
  l.LowSpeedTimeSec = 5;
  return l;
}

// Limits for tests of a server that stops answering: short, as the test
// waits them out.
inline TFtpLimits StallLimits() {
  TFtpLimits l;
  l.ConnectTimeoutMs = 1500;
  l.ResponseTimeoutSec = 2;
  l.LowSpeedLimit = 1;
  l.LowSpeedTimeSec = 1;
  return l;
}

// A loopback port on which nothing listens.
inline int ClosedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const int port = s.serverPort();
  s.close();
  return port;
}

// Bytes that are not all alike, so a misplaced piece changes the digest.
inline std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

inline std::string UpperHex(std::string hex) {
  for (char& ch : hex) ch = AsciiUpper(ch);
  return hex;
}

// A list item (texts GBK).
inline TUpdateItem Item(const std::string& sourcePath, const std::string& desPath,
                        const std::string& fileName, const std::string& checkSum) {
  TUpdateItem it;
  it.SourcePath = sourcePath;
  it.DesPath = desPath;
  it.FileName = fileName;
  it.CheckSum = checkSum;
  it.Version = "1.0";
  return it;
}

// The bytes of an update list file: the records back to back.
inline std::string ListBytes(const std::vector<TUpdateItem>& items) {
  TMemoryStream s;
  for (const TUpdateItem& it : items) it.WriteToStream(s);
  return s.Bytes();
}

// A distribution file: the settings record, then picture 1 (its bytes in the
// format its class names; none when empty) and an empty picture 2.
inline void WriteDistribution(const std::string& path, const TSoftDistribution& rec,
                              const QByteArray& softTitle = {}) {
  TMemoryStream s;
  rec.WriteToStream(s);
  const auto putLength = [&s](std::int32_t n) {
    const unsigned char b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    s.Write(b, 4);
  };
  putLength(static_cast<std::int32_t>(softTitle.size()));
  s.Write(softTitle.constData(), static_cast<std::size_t>(softTitle.size()));
  putLength(0);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << s.Bytes();
}

inline TSoftDistribution Distribution(int updatePort) {
  TSoftDistribution d;
  d.AdminUpdateFile = "admin.lst";
  d.ClientUpdateFile = "client.lst";
  d.ManageUpdateFile = "manage.lst";
  d.CompanyName = "Nordwind Markets";
  d.SoftName = "Nordwind Trader";
  d.UpdateHost = "127.0.0.1";
  d.UpdatePort = updatePort;
  return d;
}

// Records every start instead of running a program.
class TRecordingLauncher : public ITerminalLauncher {
 public:
  struct TStart {
    std::string Path;
    std::vector<std::string> Args;
  };
  bool Start(const std::string& programPath, const std::vector<std::string>& args) override {
    Starts.push_back({programPath, args});
    return true;
  }
  std::vector<TStart> Starts;
};

// What a folder holds: relative path -> size, MD5 and mode (folders too).
struct TEntry {
  std::uint64_t Size = 0;
  std::string Md5;
  unsigned Mode = 0;
  bool operator==(const TEntry&) const = default;
};
using TSnapshot = std::map<std::string, TEntry>;

inline void PrintTo(const TEntry& e, std::ostream* os) {
  *os << "{size " << e.Size << ", md5 " << e.Md5 << ", mode " << std::oct << e.Mode << std::dec << "}";
}

inline TSnapshot Snapshot(const std::string& dir) {
  TSnapshot out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    TEntry t;
    t.Mode = st.st_mode & 07777;
    if (e.is_regular_file()) {
      t.Size = static_cast<std::uint64_t>(st.st_size);
      t.Md5 = Md5Hex(ReadAll(e.path().string()));
    }
    out[std::filesystem::relative(e.path(), dir).string()] = t;
  }
  return out;
}

inline unsigned ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

inline unsigned Umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace updtest
