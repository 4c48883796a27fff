#include "UFtpClient.h"

#include "DebugLog.h"
#include "GuardedCall.h"

#include <exception>
#include <mutex>

namespace {

// curl's global state is made once per process and kept until it ends.
void EnsureCurlGlobal() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// A host name or IPv4 address: letters, digits, dots and hyphens only, so it
// cannot change the shape of the address it is put into.
bool IsPlainHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
      return false;
  return true;
}

// Failures where the server gave no usable answer at all.
bool IsLinkFailure(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_LOGIN_DENIED:  // curl logging in again after a dropped connection
      return true;
    default:
      return false;
  }
}

// A name curl would take for a folder (it lists those) names no file.
bool NamesAFile(std::string_view remoteName) { return !remoteName.empty() && remoteName.back() != '/'; }

}  // namespace

TFtpClient::TFtpClient() {
  EnsureCurlGlobal();
  curl_ = curl_easy_init();
  if (!curl_) return;
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl_, CURLOPT_PROXY, "");
  curl_easy_setopt(curl_, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  // Passive mode with the plain PASV command; the address in its reply is
  // ignored and the control connection's host used instead.
  curl_easy_setopt(curl_, CURLOPT_FTP_USE_EPSV, 0L);
  curl_easy_setopt(curl_, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  // Binary transfers (TYPE I).
  curl_easy_setopt(curl_, CURLOPT_TRANSFERTEXT, 0L);
  // The whole name goes with each command, no CWD; dots stay as sent.
  curl_easy_setopt(curl_, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl_, CURLOPT_FILETIME, 0L);
  curl_easy_setopt(curl_, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &TFtpClient::XferInfo);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &TFtpClient::WriteBody);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
}

TFtpClient::~TFtpClient() {
  if (!curl_) return;
  // Closing sends QUIT; nothing may call back into a client being destroyed.
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 1L);
  curl_easy_cleanup(curl_);
}

std::string TFtpClient::UrlFor(std::string_view remoteName) const {
  if (!IsPlainHost(host_) || port_ <= 0 || port_ > 65535) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "ftp://" + host_ + ":" + std::to_string(port_) + "/";
  for (unsigned char c : remoteName) {
    if (IsUnreserved(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

bool TFtpClient::Prepare(std::string_view remoteName, bool noBody) {
  errorBuffer_[0] = 0;
  lastError_.clear();
  linkFailed_ = false;
  if (!curl_) {
    lastError_ = "FTP client not available";
    return false;
  }
  const std::string url = UrlFor(remoteName);
  if (url.empty()) {
    lastError_ = "FTP host or port not usable";
    return false;
  }
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_USERNAME, user_.c_str());
  curl_easy_setopt(curl_, CURLOPT_PASSWORD, password_.c_str());
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, limits_.ConnectTimeoutMs);
  curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits_.ResponseTimeoutSec);
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, limits_.LowSpeedLimit);
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, limits_.LowSpeedTimeSec);
  curl_easy_setopt(curl_, CURLOPT_NOBODY, noBody ? 1L : 0L);
  return true;
}

bool TFtpClient::Perform(const char* what, std::string_view remoteName) {
  const CURLcode rc = curl_easy_perform(curl_);
  if (rc == CURLE_OK) return true;
  linkFailed_ = IsLinkFailure(rc);
  lastError_ = std::string(what) + " " + std::string(remoteName) + ": " +
               (errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(rc));
  return false;
}

bool TFtpClient::Connect() {
  connected_ = false;
  if (user_.empty()) {
    lastError_ = "FTP log-in: no user name";
    return false;
  }
  if (!Prepare("", true)) return false;
  connected_ = Perform("FTP log-in", host_);
  return connected_;
}

std::int64_t TFtpClient::Size(std::string_view remoteName) {
  if (!connected_ || !NamesAFile(remoteName) || !Prepare(remoteName, true)) return -1;
  if (!Perform("SIZE", remoteName)) return -1;
  curl_off_t size = -1;
  if (curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) return -1;
  return size < 0 ? -1 : static_cast<std::int64_t>(size);
}

bool TFtpClient::Get(std::string_view remoteName, const TSink& sink, std::uint64_t maxBytes) {
  if (!connected_) {
    lastError_ = "FTP not connected";
    return false;
  }
  if (!NamesAFile(remoteName)) {
    lastError_ = "FTP retrieve: no file name";
    return false;
  }
  if (!Prepare(remoteName, false)) return false;
  sink_ = &sink;
  sinkLimit_ = maxBytes;
  received_ = 0;
  inTransfer_ = true;
  lastNow_ = -1;
  if (OnWorkBegin) OnWorkBegin();
  const bool ok = Perform("RETR", remoteName);
  inTransfer_ = false;
  sink_ = nullptr;
  if (OnWorkEnd) OnWorkEnd();
  return ok;
}

bool TFtpClient::Get(std::string_view remoteName, std::string& out, std::uint64_t maxBytes) {
  out.clear();
  const TSink append = [&out](std::string_view bytes) {
    out.append(bytes);
    return true;
  };
  const bool ok = Get(remoteName, append, maxBytes);
  if (!ok) out.clear();
  return ok;
}

int TFtpClient::XferInfo(void* self, std::int64_t, std::int64_t dlnow, std::int64_t, std::int64_t) {
  auto* c = static_cast<TFtpClient*>(self);
  // Nothing thrown by a handler may unwind through curl.
  GuardedCall("TFtpClient progress", [&] {
    if (c->inTransfer_ && dlnow != c->lastNow_) {
      c->lastNow_ = dlnow;
      if (c->OnWork) c->OnWork(dlnow);
    }
    if (c->OnIdle) c->OnIdle();
  });
  return 0;
}

std::size_t TFtpClient::WriteBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* c = static_cast<TFtpClient*>(self);
  const std::size_t n = size * count;  // curl: size is always 1
  // Outside a retrieval curl passes on what a SIZE taught it
  // ("Content-Length: ..."); that is not wanted here.
  if (!c->sink_) return n;
  if (n > c->sinkLimit_ || c->received_ > c->sinkLimit_ - n) return 0;  // over the limit: abort
  // Nothing thrown by the sink may unwind through curl; a refusal aborts.
  try {
    if (!(*c->sink_)(std::string_view(data, n))) return 0;
  } catch (...) {
    return 0;
  }
  c->received_ += n;
  return n;
}
