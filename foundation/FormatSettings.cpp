#include "foundation/FormatSettings.h"

#include "foundation/GbkText.h"

#include <QLocale>

#include <mutex>
#include <optional>

namespace {

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

std::optional<TFormatSettings>& SettingsOverride() {
  static std::optional<TFormatSettings> s;
  return s;
}

// A separator of the locale as GBK, or the fallback when GBK cannot hold it.
std::string LocaleSeparator(const QString& sep, const char* fallback) {
  if (sep.isEmpty()) return fallback;
  std::string gbk = QStringToGbk(sep);
  if (gbk.empty() || (gbk.find('?') != std::string::npos && !sep.contains(QLatin1Char('?')))) return fallback;
  return gbk;
}

}  // namespace

TFormatSettings SystemFormatSettings() {
  TFormatSettings fs;
  const QLocale loc = QLocale::system();
  fs.ThousandSeparator = LocaleSeparator(loc.groupSeparator(), " ");
  fs.DecimalSeparator = LocaleSeparator(loc.decimalPoint(), ".");
  // The first separator of the locale's short date; "-" (the default) when
  // it has none of the usual ones.
  const QString dateFormat = loc.dateFormat(QLocale::ShortFormat);
  for (QChar c : dateFormat) {
    if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
      fs.DateSeparator = std::string(1, c.toLatin1());
      break;
    }
  }
  return fs;
}

TFormatSettings GetFormatSettings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  if (!SettingsOverride()) SettingsOverride() = SystemFormatSettings();
  return *SettingsOverride();
}

void SetFormatSettings(const TFormatSettings& settings) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  SettingsOverride() = settings;
}

void ResetFormatSettings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  SettingsOverride().reset();
}
