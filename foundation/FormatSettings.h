// The separators and date/time formats that number and time texts are written
// with: the user's locale unless a caller set others.
#pragma once

#include <string>

struct TFormatSettings {
  std::string ThousandSeparator = ",";
  std::string DecimalSeparator = ".";
  std::string DateSeparator = "-";      // put in for "/" in date formats
  std::string TimeSeparator = ":";      // put in for ":" in time formats
  std::string ShortDateFormat = "yyyy/mm/dd";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string ShortTimeFormat = "hh:nn";
};

// The separators of the user's locale (Qt's system locale), with the formats
// above.
TFormatSettings SystemFormatSettings();
// The settings in force (the system's unless set).
TFormatSettings GetFormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
// Back to the system's settings.
void ResetFormatSettings();
