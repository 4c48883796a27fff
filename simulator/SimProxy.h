// A small loopback proxy for tests of the terminal's proxy settings: it speaks
// HTTP CONNECT, SOCKS4 (with the 4a form for host names) and SOCKS5 (no
// authentication, or user name and password) on one port, telling them apart
// by their first byte, then relays bytes both ways. It runs in a thread of its
// own and records every tunnel it opened.
#pragma once

#include "simulator/SimThread.h"

#include <QString>

#include <memory>
#include <vector>

enum class SimProxyKind { Http, Socks4, Socks5 };

struct SimProxyTunnel {
  SimProxyKind Kind = SimProxyKind::Http;
  QString Host;  // the target as the client named it
  quint16 Port = 0;
  QString User;  // SOCKS4 user id, SOCKS5 or HTTP user name
};

class SimProxyCore;

class SimProxy {
 public:
  SimProxy();
  ~SimProxy();
  SimProxy(const SimProxy&) = delete;
  SimProxy& operator=(const SimProxy&) = delete;

  // When set, SOCKS5 and HTTP clients must log in with these; SOCKS4 clients
  // must send the user as their user id. Set before Start.
  void RequireLogin(const QString& user, const QString& password);

  bool Start(const QString& host = QStringLiteral("127.0.0.1"), quint16 port = 0);
  void Stop();
  quint16 Port() const;

  // Tunnels opened so far (the target was reached).
  std::vector<SimProxyTunnel> Tunnels() const;
  // Clients turned away (bad login, unreachable target, unknown protocol).
  int Rejected() const;

 private:
  friend class SimProxyCore;
  struct Shared;
  std::shared_ptr<Shared> m_Shared;
  SimProxyCore* m_Core = nullptr;  // lives on m_Thread, owned by it
  SimThread m_Thread;
};
