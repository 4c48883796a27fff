// The updater's FTP client, over libcurl.
//
// One curl handle serves the whole run: Connect logs in once and every later
// SIZE and retrieval reuses that control connection (curl logs in again by
// itself only when the server dropped it). Transfers are passive (PASV, IPv4,
// no proxy) and binary. Remote names are sent exactly as the update list
// spells them: their bytes (GBK, backslashes kept) are percent-encoded into
// the address and decoded back by curl, which sends them without CWD and
// refuses control characters, so a name can never smuggle in a command.
//
// Every call blocks. While it does, OnIdle is called about once a second and
// OnWork whenever bytes arrive, so the caller can keep its window responsive.
// Every call is bounded: a connect time-out, a time-out for each server reply
// and a low-speed limit end a stalled exchange with a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <curl/curl.h>

// Production limits of the FTP calls (tests shorten them through TFtpLimits).
inline constexpr long kFtpConnectTimeoutMs = 15000;
inline constexpr long kFtpResponseTimeoutSec = 30;
// A transfer slower than this many bytes per second for kFtpLowSpeedTimeSec
// seconds is given up.
inline constexpr long kFtpLowSpeedLimit = 64;
inline constexpr long kFtpLowSpeedTimeSec = 30;

struct TFtpLimits {
  long ConnectTimeoutMs = kFtpConnectTimeoutMs;
  long ResponseTimeoutSec = kFtpResponseTimeoutSec;
  long LowSpeedLimit = kFtpLowSpeedLimit;
  long LowSpeedTimeSec = kFtpLowSpeedTimeSec;
};

class TFtpClient {
 public:
  TFtpClient();
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  // Host name or address (ASCII) and port of the server.
  void SetHost(std::string host) { m_Host = std::move(host); }
  void SetPort(std::int32_t port) { m_Port = port; }
  // Log-in; sent in the clear, as FTP does.
  void SetUserName(std::string user) { m_User = std::move(user); }
  void SetPassword(std::string password) { m_Password = std::move(password); }
  void SetLimits(const TFtpLimits& limits) { m_Limits = limits; }

  // Connects and logs in; false on any failure (LastError says why).
  bool Connect();
  bool Connected() const { return m_Connected; }

  // The FTP SIZE of a remote file: the size from a 213 reply, else -1 (also
  // when not connected or the exchange failed).
  std::int64_t Size(std::string_view remoteName);

  // Retrieves a remote file, handing its bytes to sink as they arrive; false
  // when the transfer failed, broke off, would exceed maxBytes or sink
  // refused a piece (by returning false). Announces the transfer through
  // OnWorkBegin, OnWork and OnWorkEnd.
  using TSink = std::function<bool(std::string_view bytes)>;
  bool Get(std::string_view remoteName, const TSink& sink, std::uint64_t maxBytes);
  // The same into out (replaced; empty after a failure).
  bool Get(std::string_view remoteName, std::string& out, std::uint64_t maxBytes);

  const std::string& LastError() const { return m_LastError; }
  // Whether the latest call failed for want of a usable answer (a time-out,
  // a connection refused or lost, a garbled reply) rather than by a reply
  // that refused it: Size is then -1 without the server having said so.
  bool LinkFailed() const { return m_LinkFailed; }

  // Progress of a retrieval: begin, bytes received so far, end (also after
  // a failure).
  std::function<void()> OnWorkBegin;
  std::function<void(std::int64_t)> OnWork;
  std::function<void()> OnWorkEnd;
  // Called repeatedly while any call blocks.
  std::function<void()> OnIdle;

  // The address curl is given for a remote name: every byte outside the
  // unreserved set percent-encoded. Empty when host or port are unusable.
  std::string UrlFor(std::string_view remoteName) const;

 private:
  static int XferInfo(void* self, std::int64_t dltotal, std::int64_t dlnow, std::int64_t ultotal,
                      std::int64_t ulnow);
  static std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* self);
  // Sets the options every request shares; false when the address is unusable.
  bool Prepare(std::string_view remoteName, bool noBody);
  bool Perform(const char* what, std::string_view remoteName);

  CURL* m_Curl = nullptr;
  std::string m_Host;
  std::int32_t m_Port = 21;
  std::string m_User;
  std::string m_Password;
  TFtpLimits m_Limits;
  bool m_Connected = false;
  bool m_LinkFailed = false;
  std::string m_LastError;
  char m_ErrorBuffer[256] = {};

  // State of the running retrieval.
  const TSink* m_Sink = nullptr;
  std::uint64_t m_SinkLimit = 0;
  std::uint64_t m_Received = 0;
  bool m_InTransfer = false;
  std::int64_t m_LastNow = -1;
};
