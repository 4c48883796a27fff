/*
 * Moves the connection settings and the last login choices between two INI files and the fields of
 * TClientConfig. Loading works in layers: in debug mode the endpoint section fills the published
 * properties, then the user file sets the proxy and user fields, and at last the defaults fill
 * what is still empty or zero. Saving writes the user file from the fields alone, so a load has to
 * come first or their initial values replace what the file held. Both passwords pass through the
 * protection helpers in each direction.
 */
#include "client/UClientConfig.h"

#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/IniFile.h"
#include "foundation/ProgramNames.h"
#include "foundation/ProtectedSecret.h"
#include "foundation/Serializer.h"
#include "foundation/TextUtils.h"
#include "client/ULaunchSwitches.h"

namespace {

// The clear value of a password as stored; a protected value that does not
// open (another user's key, damaged text) is taken as empty. The value itself
// is never logged.
std::string ReadSecret(const TIniFile& ini, const char* section, const char* key) {
  const std::string stored = ini.ReadString(section, key, "");
  if (std::optional<std::string> clear = UnprotectSecret(stored)) return *clear;
  WriteLogFmt("TClientConfig.LoadUserConfig: %s of [%s] cannot be unprotected and is read as empty", key,
              section);
  return std::string();
}

// Writes a password in protected form; when no key is available, nothing of
// the password is written.
void WriteSecret(TIniFile& ini, const char* section, const char* key, const std::string& clear) {
  if (std::optional<std::string> stored = ProtectSecret(clear)) {
    ini.WriteString(section, key, *stored);
    return;
  }
  WriteLogFmt("TClientConfig.SaveUserConfig: %s of [%s] cannot be protected and is not saved", key, section);
  // The key is overwritten rather than skipped, so that a password from an earlier save does not
  // stay in the file beside the new settings.
  ini.WriteString(section, key, "");
}

}  // namespace

std::string TClientConfig::ClientConfigFileName() { return JoinPath({GetAppDir(), kClientConfigFile}); }

std::string TClientConfig::UserConfigFileName() { return JoinPath({GetAppDir(), kUserConfigFile}); }

void TClientConfig::LoadClientConfig() {
  // This section may also set the proxy fields, but LoadUserConfig assigns them again without
  // condition: a ProxyPort read here gives way to kDefaultProxyPort when "user.cfg" has no
  // FirewallPort.
  if (DebugMode()) TIniSerializer().LoadObjectFromIni(ClientConfigFileName(), this, kSvrConfigSection);
  LoadUserConfig();
  // Has to run last: LoadUserConfig sets Language to empty text when its key is absent, which
  // would wipe out a default filled in earlier.
  ApplyConfigDefaults();
}

void TClientConfig::LoadUserConfig() {
  const TIniFile ini(UserConfigFileName());
  Language = ini.ReadString(kUserConfigSection, "SYSResourceFile", "");
  LastUser = ini.ReadString(kUserConfigSection, "lastuser", "");
  LastUserType = ini.ReadInteger(kUserConfigSection, "LastUserType", 0);
  LastServer = ini.ReadInteger(kUserConfigSection, "LastServer", 0);
  LastNet = ini.ReadInteger(kUserConfigSection, "LastNet", 0);
  // Matches SaveUserConfig, which writes each user id as both the key and the value of its entry.
  UserList = ini.ReadSection(kUserListSection);
  ProxyIs = ini.ReadInteger(kNetSettingSection, "FirewallTypes", 0);
  ProxyHost = ini.ReadString(kNetSettingSection, "FirewallHost", "");
  ProxyPort = ini.ReadInteger(kNetSettingSection, "FirewallPort", kDefaultProxyPort);
  ProxyUser = ini.ReadString(kNetSettingSection, "FirewallUser", "");
  ProxyPassword = ReadSecret(ini, kNetSettingSection, "FirewallPassword");
  SavePassword = ini.ReadString(kUserConfigSection, "savepassword", "") == "1";
  UserPassword = ReadSecret(ini, kUserConfigSection, "userpassword");
}

// Empty text and 0 mean "not set" here, and a value already present is kept. The proxy port is not
// treated here, as LoadUserConfig gives it its default.
void TClientConfig::ApplyConfigDefaults() {
  if (TickCenter_Host.empty()) TickCenter_Host = kDefaultHost;
  if (TickCenter_Port == 0) TickCenter_Port = kDefaultTickCenterPort;
  if (Tick_Interval == 0) Tick_Interval = kDefaultTickInterval;
  if (ZQV_Host.empty()) ZQV_Host = kDefaultHost;
  if (Trade_Port == 0) Trade_Port = kDefaultTradePort;
  if (Tick_Port == 0) Tick_Port = kDefaultTickPort;
  if (Language.empty()) Language = kDefaultLanguage;
}

bool TClientConfig::SaveUserConfig() {
  TIniFile ini(UserConfigFileName());
  ini.WriteString(kUserConfigSection, "SYSResourceFile", Language);
  ini.WriteString(kUserConfigSection, "lastuser", LastUser);
  ini.WriteInteger(kUserConfigSection, "LastUserType", LastUserType);
  ini.WriteInteger(kUserConfigSection, "LastServer", LastServer);
  ini.WriteInteger(kUserConfigSection, "LastNet", LastNet);
  ini.WriteString(kUserConfigSection, "savepassword", SavePassword ? "1" : "");
  WriteSecret(ini, kUserConfigSection, "userpassword", UserPassword);

  // The comparison goes through GbkSameText, so an id it takes as equal to a listed one is not
  // added again. The addition stays in UserList even if the file cannot be written.
  if (!LastUser.empty()) {
    bool known = false;
    for (const std::string& user : UserList) known = known || GbkSameText(user, LastUser);
    if (!known) UserList.push_back(LastUser);
  }
  // Erased before it is rewritten, because writing a key leaves the others alone: an id no longer
  // in UserList would otherwise come back at the next load.
  ini.EraseSection(kUserListSection);
  for (const std::string& user : UserList) ini.WriteString(kUserListSection, user, user);

  ini.WriteInteger(kNetSettingSection, "FirewallTypes", ProxyIs);
  ini.WriteString(kNetSettingSection, "FirewallHost", ProxyHost);
  ini.WriteInteger(kNetSettingSection, "FirewallPort", ProxyPort);
  ini.WriteString(kNetSettingSection, "FirewallUser", ProxyUser);
  WriteSecret(ini, kNetSettingSection, "FirewallPassword", ProxyPassword);

  if (ini.UpdateFile()) return true;
  WriteLogFmt("TClientConfig.SaveUserConfig: %s cannot be written", Utf8ToGbk(ini.FileName()));
  return false;
}

bool TClientConfig::ReadDebugConfiguration() {
  return IniReadBool(ClientConfigFileName(), kClientSection, kDebugKey, false);
}

std::string TClientConfig::ReadNewsServer() {
  if (!FileExists(ClientConfigFileName())) return {};
  return Trim(TIniFile(ClientConfigFileName()).ReadString(kClientSection, kNewsServerKey, ""));
}
