// The terminal's connection settings and the user's last login choices.
//
// The published properties are the server endpoints and the proxy settings;
// their names are also the keys of the section [SvrConfig] of "CntConfig.ini",
// read only in debug mode (otherwise the data module fills the endpoints from
// the distribution record and the login). The other fields are the user
// settings of "user.cfg" in the program folder.
//
// The saved password and the proxy password are kept in "user.cfg" in
// protected form (ProtectedSecret.h); in memory they are clear text. They are
// never logged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PropertyTable.h"
#include "client/ProxySettings.h"
#include "records/ClientConfigKeys.h"

class TClientConfig : public TPersistent {
 public:
  // Published: server endpoints and proxy.
  std::string ZQV_Host;            // dealing server; the quote server is on the same host
  std::int32_t Trade_Port = 0;     // dealing port
  std::int32_t Tick_Port = 0;      // quote port
  std::int32_t Tick_Interval = 0;  // read and defaulted, used by nothing else
  std::string TickCenter_Host;     // chart history server
  std::int32_t TickCenter_Port = 0;
  std::int32_t ProxyIs = 0;  // 0 none, 1 HTTP, 2 SOCKS4, 3 SOCKS5
  std::string ProxyHost;
  std::int32_t ProxyPort = 0;
  std::string ProxyUser;
  std::string ProxyPassword;  // clear in memory, protected in "user.cfg"

  // The proxy fields as the one value every connection takes.
  TProxySettings ProxySettings() const { return {ProxyIs, ProxyHost, ProxyPort, ProxyUser, ProxyPassword}; }

  // The user settings of "user.cfg".
  std::string Language;               // display name of the language chosen at the last login
  std::vector<std::string> UserList;  // remembered user ids, in file order
  std::string LastUser;               // user id of the last remembered login, else empty
  std::int32_t LastUserType = 0;      // 0 practice, 1 live
  std::int32_t LastServer = 0;        // 0 automatic, else the server group 1 to 5
  std::int32_t LastNet = 0;           // 0 automatic, 1 main line, 2 backup line
  bool SavePassword = false;          // kept as read and written back
  std::string UserPassword;           // kept as read and written back (clear in memory)

  // The news server's address (NewsServer of [Client] in "CntConfig.ini"),
  // read by the data module with the debug configuration; empty: no news.
  std::string NewsServer;

  TClientConfig() = default;

  // In debug mode the section [SvrConfig] of "CntConfig.ini", then "user.cfg",
  // then the defaults. Called once by the data module at start-up.
  void LoadClientConfig();
  // Reads "user.cfg"; a missing file gives the defaults of each key.
  void LoadUserConfig();
  // Fills empty endpoints and language with their defaults.
  void ApplyConfigDefaults();
  // Writes the user settings to "user.cfg" (through a temporary file), first
  // adding a non-empty last user to the remembered users. False when the file
  // could not be written.
  bool SaveUserConfig();

  // The debug configuration: the Boolean Debug of section [Client] of
  // "CntConfig.ini" in the program folder; false when the file is missing.
  static bool ReadDebugConfiguration();
  // NewsServer of section [Client] of "CntConfig.ini", trimmed; empty when
  // the file or the key is missing.
  static std::string ReadNewsServer();

  // Paths of the two files in the program folder.
  static std::string ClientConfigFileName();
  static std::string UserConfigFileName();

  DX_PROPERTIES(TClientConfig)
};

DX_DEFINE_PROPERTIES(TClientConfig, TPersistent, DX_PROP(TClientConfig, ZQV_Host),
                     DX_PROP(TClientConfig, Trade_Port), DX_PROP(TClientConfig, Tick_Port),
                     DX_PROP(TClientConfig, Tick_Interval), DX_PROP(TClientConfig, TickCenter_Host),
                     DX_PROP(TClientConfig, TickCenter_Port), DX_PROP(TClientConfig, ProxyIs),
                     DX_PROP(TClientConfig, ProxyHost), DX_PROP(TClientConfig, ProxyPort),
                     DX_PROP(TClientConfig, ProxyUser), DX_PROP(TClientConfig, ProxyPassword))
