#include "updater/UFtpClient.h"

#include "foundation/DebugLog.h"
#include "foundation/GuardedCall.h"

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
  m_Curl = curl_easy_init();
  if (!m_Curl) return;
  curl_easy_setopt(m_Curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(m_Curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(m_Curl, CURLOPT_PROXY, "");
  curl_easy_setopt(m_Curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  // Passive mode with the plain PASV command; the address in its reply is
  // ignored and the control connection's host used instead.
  curl_easy_setopt(m_Curl, CURLOPT_FTP_USE_EPSV, 0L);
  curl_easy_setopt(m_Curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  // Binary transfers (TYPE I).
  curl_easy_setopt(m_Curl, CURLOPT_TRANSFERTEXT, 0L);
  // The whole name goes with each command, no CWD; dots stay as sent.
  curl_easy_setopt(m_Curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(m_Curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(m_Curl, CURLOPT_FILETIME, 0L);
  curl_easy_setopt(m_Curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(m_Curl, CURLOPT_ERRORBUFFER, m_ErrorBuffer);
  curl_easy_setopt(m_Curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(m_Curl, CURLOPT_XFERINFOFUNCTION, &TFtpClient::XferInfo);
  curl_easy_setopt(m_Curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(m_Curl, CURLOPT_WRITEFUNCTION, &TFtpClient::WriteBody);
  curl_easy_setopt(m_Curl, CURLOPT_WRITEDATA, this);
}

TFtpClient::~TFtpClient() {
  if (!m_Curl) return;
  // Closing sends QUIT; nothing may call back into a client being destroyed.
  curl_easy_setopt(m_Curl, CURLOPT_NOPROGRESS, 1L);
  curl_easy_cleanup(m_Curl);
}

std::string TFtpClient::UrlFor(std::string_view remoteName) const {
  if (!IsPlainHost(m_Host) || m_Port <= 0 || m_Port > 65535) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "ftp://" + m_Host + ":" + std::to_string(m_Port) + "/";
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
  m_ErrorBuffer[0] = 0;
  m_LastError.clear();
  m_LinkFailed = false;
  if (!m_Curl) {
    m_LastError = "FTP client not available";
    return false;
  }
  const std::string url = UrlFor(remoteName);
  if (url.empty()) {
    m_LastError = "FTP host or port not usable";
    return false;
  }
  curl_easy_setopt(m_Curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(m_Curl, CURLOPT_USERNAME, m_User.c_str());
  curl_easy_setopt(m_Curl, CURLOPT_PASSWORD, m_Password.c_str());
  curl_easy_setopt(m_Curl, CURLOPT_CONNECTTIMEOUT_MS, m_Limits.ConnectTimeoutMs);
  curl_easy_setopt(m_Curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_Limits.ResponseTimeoutSec);
  curl_easy_setopt(m_Curl, CURLOPT_LOW_SPEED_LIMIT, m_Limits.LowSpeedLimit);
  curl_easy_setopt(m_Curl, CURLOPT_LOW_SPEED_TIME, m_Limits.LowSpeedTimeSec);
  curl_easy_setopt(m_Curl, CURLOPT_NOBODY, noBody ? 1L : 0L);
  return true;
}

bool TFtpClient::Perform(const char* what, std::string_view remoteName) {
  const CURLcode rc = curl_easy_perform(m_Curl);
  if (rc == CURLE_OK) return true;
  m_LinkFailed = IsLinkFailure(rc);
  m_LastError = std::string(what) + " " + std::string(remoteName) + ": " +
                (m_ErrorBuffer[0] ? m_ErrorBuffer : curl_easy_strerror(rc));
  return false;
}

bool TFtpClient::Connect() {
  m_Connected = false;
  if (m_User.empty()) {
    m_LastError = "FTP log-in: no user name";
    return false;
  }
  if (!Prepare("", true)) return false;
  m_Connected = Perform("FTP log-in", m_Host);
  return m_Connected;
}

std::int64_t TFtpClient::Size(std::string_view remoteName) {
  if (!m_Connected || !NamesAFile(remoteName) || !Prepare(remoteName, true)) return -1;
  if (!Perform("SIZE", remoteName)) return -1;
  curl_off_t size = -1;
  if (curl_easy_getinfo(m_Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) return -1;
  return size < 0 ? -1 : static_cast<std::int64_t>(size);
}

bool TFtpClient::Get(std::string_view remoteName, const TSink& sink, std::uint64_t maxBytes) {
  if (!m_Connected) {
    m_LastError = "FTP not connected";
    return false;
  }
  if (!NamesAFile(remoteName)) {
    m_LastError = "FTP retrieve: no file name";
    return false;
  }
  if (!Prepare(remoteName, false)) return false;
  m_Sink = &sink;
  m_SinkLimit = maxBytes;
  m_Received = 0;
  m_InTransfer = true;
  m_LastNow = -1;
  if (OnWorkBegin) OnWorkBegin();
  const bool ok = Perform("RETR", remoteName);
  m_InTransfer = false;
  m_Sink = nullptr;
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
    if (c->m_InTransfer && dlnow != c->m_LastNow) {
      c->m_LastNow = dlnow;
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
  if (!c->m_Sink) return n;
  if (n > c->m_SinkLimit || c->m_Received > c->m_SinkLimit - n) return 0;  // over the limit: abort
  // Nothing thrown by the sink may unwind through curl; a refusal aborts.
  try {
    if (!(*c->m_Sink)(std::string_view(data, n))) return 0;
  } catch (...) {
    return 0;
  }
  c->m_Received += n;
  return n;
}
