// The names inside the terminal's two settings files, "CntConfig.ini" and
// "user.cfg": their sections and keys, and the values a setting takes when it
// is empty or 0 after loading. The terminal reads and writes the files
// (client/UClientConfig.h); the development server writes a "CntConfig.ini"
// that points the terminal at itself, so the names live below both.
#pragma once

#include <cstdint>

// Sections and keys of the two files.
inline constexpr const char* kSvrConfigSection = "SvrConfig";
inline constexpr const char* kClientSection = "Client";
inline constexpr const char* kDebugKey = "Debug";
inline constexpr const char* kNewsServerKey = "NewsServer";
inline constexpr const char* kUserConfigSection = "userConfig";
inline constexpr const char* kUserListSection = "userlisg";  // sic: the file's own spelling
inline constexpr const char* kNetSettingSection = "NetSetting";

// Values used when a setting is empty or 0 after loading.
inline constexpr const char* kDefaultHost = "127.0.0.1";
inline constexpr std::int32_t kDefaultTradePort = 4791;
inline constexpr std::int32_t kDefaultTickPort = 4792;
inline constexpr std::int32_t kDefaultTickInterval = 500;
inline constexpr std::int32_t kDefaultTickCenterPort = 4792;
inline constexpr std::int32_t kDefaultProxyPort = 1080;
inline constexpr const char* kDefaultLanguage = "Simplified";
