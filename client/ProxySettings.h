// The proxy settings of the terminal's connections, beside the connection
// class (UIPServer.h) that uses them; small enough for the configuration to
// build them without the network headers.
#pragma once

#include <string>

// Proxy kinds (the values of the configuration's proxy type).
enum TFirewallType : int { fwNone = 0, fwTunnel = 1, fwSOCKS4 = 2, fwSOCKS5 = 3 };

// How a connection reaches its server: directly (Type fwNone) or through a
// proxy. Host names and credentials are byte strings; they reach the network
// byte for byte. One value, built from the configuration, is handed to every
// connection of the terminal.
struct TProxySettings {
  int Type = fwNone;
  std::string Host;
  int Port = 0;
  std::string User;
  std::string Password;
  bool operator==(const TProxySettings&) const = default;
};
