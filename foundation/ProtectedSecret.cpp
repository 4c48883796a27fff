/*
 * Turns clear text into marked, sealed text and back. Both directions take the key from LoadKey,
 * which builds the path, reads the file and, when sealing, creates a missing one. The key is read
 * from disk on each call and wiped on return, so what stays in memory between calls is the folder
 * override, guarded by a mutex, and the result of the library's start. Values sealed under one
 * folder's key do not open after a switch to a folder with another key.
 */
#include "foundation/ProtectedSecret.h"

#include <sodium.h>

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/FileUtil.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Stored values longer than this are not secrets of ours.
constexpr std::size_t kMaxStoredChars = 8192;

std::mutex gFolderMutex;
std::filesystem::path gFolderOverride;

bool SodiumReady() {
  // sodium_init gives 1 when the library was already started, so success is tested as not
  // negative. The static runs it once, even with several threads, and a failure is remembered too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Wipes the key when it leaves scope.
struct KeyGuard {
  // A reference, so the key must be declared before its guard and outlive it.
  Key& key;
  ~KeyGuard() { sodium_memzero(key.data(), key.size()); }
};

bool ReadAll(int fd, unsigned char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, out + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    // Zero means the file ended before n bytes arrived, which counts as failure.
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// Reads the key file: a regular file of ours holding exactly the key bytes.
// A file others may read is narrowed to 0600 before it is used.
enum class KeyRead { Ok, Missing, Bad };
KeyRead ReadKeyFile(const std::filesystem::path& file, Key& key) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // Missing is the one result that lets LoadKey create a key. A symbolic link or a denied open
  // gives Bad instead, so no new key is made.
  if (fd < 0) return errno == ENOENT ? KeyRead::Missing : KeyRead::Bad;
  KeyRead result = KeyRead::Bad;
  struct stat st {};
  // The checks use the open descriptor rather than the path, so the file checked is the file read.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_size == static_cast<off_t>(key.size())) {
    if ((st.st_mode & 077) != 0) ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (ReadAll(fd, key.data(), key.size())) result = KeyRead::Ok;
  }
  ::close(fd);
  return result;
}

// Creates the key file with fresh random bytes. The bytes go to a private
// temporary file first and are linked into place, so a key file is never seen
// half written and two processes starting at once end up with one key.
bool CreateKeyFile(const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    // EEXIST means another process made the folder after the check above. Failure to make the
    // parents shows up here as well.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
  }
  // The temporary file sits in the key's own folder because a hard link cannot cross file systems.
  std::string tmpl = (folder / ".secret.key.XXXXXX").string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());  // mode 0600
  if (fd < 0) return false;
  Key fresh;
  KeyGuard wipe{fresh};
  randombytes_buf(fresh.data(), fresh.size());
  const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                       WriteAllBytes(fd, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size())) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  bool placed = false;
  // Unlike a rename, link never replaces an existing file. EEXIST means another process placed its
  // key first, so LoadKey reads the file back rather than using the fresh bytes.
  if (written) placed = ::link(name.data(), file.c_str()) == 0 || errno == EEXIST;
  ::unlink(name.data());
  return placed;
}

// UnprotectSecret passes create as false, since a fresh key could not open an older value.
bool LoadKey(Key& key, bool create) {
  if (!SodiumReady()) return false;
  const std::filesystem::path folder = SecretKeyFolder();
  const std::filesystem::path file = folder / kSecretKeyFileName;
  KeyRead r = ReadKeyFile(file, key);
  if (r == KeyRead::Missing && create) {
    if (CreateKeyFile(folder, file))
      r = ReadKeyFile(file, key);
    else
      WriteLogFmt("ProtectedSecret: key file %s cannot be created", Utf8ToGbk(file.string()));
  }
  // A damaged key file is left for the user to look at: replacing it would
  // not bring back what it sealed.
  if (r == KeyRead::Bad) WriteLogFmt("ProtectedSecret: key file %s is not usable", Utf8ToGbk(file.string()));
  return r == KeyRead::Ok;
}

}  // namespace

std::filesystem::path SecretKeyFolder() {
  {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    if (!gFolderOverride.empty()) return gFolderOverride;
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, as the key's place would then depend on the working directory.
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "dexaro";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".config" / "dexaro";
  return std::filesystem::path(".config") / "dexaro";
}

void SetSecretKeyFolder(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gFolderOverride = folder;
}

std::filesystem::path SecretKeyFile() { return SecretKeyFolder() / kSecretKeyFileName; }

bool IsProtectedSecret(std::string_view stored) { return stored.starts_with(kProtectedSecretMarker); }

std::optional<std::string> ProtectSecret(std::string_view clear) {
  if (clear.empty()) return std::string();
  Key key;
  KeyGuard wipe{key};
  if (!LoadKey(key, true)) return std::nullopt;

  // Layout is nonce (24 bytes), tag (16), then as many bytes as the clear text: a 10-byte password
  // gives 50.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
  unsigned char* nonce = sealed.data();
  // Each sealing needs its own nonce under the same key; equal texts therefore give different
  // results.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                        clear.size(), nonce, key.data());

  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string text(sodium_base64_ENCODED_LEN(sealed.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), variant);
  // The encoded length includes a terminating zero: 50 bytes reserve 68 characters and leave 67.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return std::string(kProtectedSecretMarker) + text;
}

std::optional<std::string> UnprotectSecret(std::string_view stored) {
  if (!IsProtectedSecret(stored)) return std::string(stored);
  const std::string_view text = stored.substr(kProtectedSecretMarker.size());
  if (text.empty() || text.size() > kMaxStoredChars) return std::nullopt;
  if (!SodiumReady()) return std::nullopt;

  std::vector<unsigned char> sealed(text.size());
  std::size_t len = 0;
  // With no end pointer given, decoding fails on any character left over instead of stopping
  // there.
  if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  // Also keeps the subtractions below from wrapping. Exactly 40 bytes would open to an empty text.
  if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;

  Key key;
  KeyGuard wipe{key};
  if (!LoadKey(key, false)) return std::nullopt;
  const std::size_t boxLen = len - crypto_secretbox_NONCEBYTES;
  std::string clear(boxLen - crypto_secretbox_MACBYTES, '\0');
  // The tag is verified before decryption, so a wrong key or a changed byte ends here.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                 sealed.data() + crypto_secretbox_NONCEBYTES, boxLen, sealed.data(),
                                 key.data()) != 0)
    return std::nullopt;
  return clear;
}
