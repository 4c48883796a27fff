// The names of every program and every file that the system keeps in its
// program folder, in one place.
//
// Program files carry no suffix on Linux; the suffix rule lives here only
// (kExeSuffix), so code that starts, finds or replaces a program always asks
// ProgramFile() for the file name.
#pragma once

#include <string>
#include <string_view>

// Suffix of a program file on this platform.
inline constexpr const char* kExeSuffix = "";

// Programs (base names, without the suffix).
inline constexpr const char* kProgramTerminal = "zqvpro";
inline constexpr const char* kProgramUpdater = "zqvtum";
inline constexpr const char* kProgramAdmin = "zqvadmin";
inline constexpr const char* kProgramManager = "zqvmanager";
inline constexpr const char* kProgramSimulator = "dexaro-sim";

// A name followed by its suffix or extension.
inline std::string NameWithSuffix(std::string_view name, std::string_view suffix) {
  std::string out(name);
  out += suffix;
  return out;
}

// The file of a program in the program folder: "zqvpro" -> "zqvpro".
inline std::string ProgramFile(std::string_view program) { return NameWithSuffix(program, kExeSuffix); }

// A new updater arrives under this name and is installed by the terminal.
inline constexpr const char* kUpdaterNewFile = "zqvtum.new";

// Switch the updater passes when it starts the terminal.
inline constexpr const char* kStartSwitchUpdater = "-ZQVUM";

// Company settings, read by both programs.
inline constexpr const char* kDistributionFile = "Distribution.dst";
// Server settings for debug runs and the debug configuration switch.
inline constexpr const char* kClientConfigFile = "CntConfig.ini";
// The user's last login choices, remembered users and proxy settings.
inline constexpr const char* kUserConfigFile = "user.cfg";
// The indicator library (XML).
inline constexpr const char* kIndicatorLibraryFile = "Chart.ind";
// Indicator names of the chart template, one per line.
inline constexpr const char* kChartTemplateFile = "chartind.dat";

// Assets in the program folder.
inline constexpr const char* kIconFile = "zqv.ico";
inline constexpr const char* kLoginPictureFile = "login.png";
inline constexpr const char* kAgreementFile = "confirm.rtf";
inline constexpr const char* kWarningSoundFile = "fengxian.wav";

// Language files: the language's name with kLanguageFileExt.
inline constexpr const char* kLanguageSimplified = "Simplified";
inline constexpr const char* kLanguageTraditional = "Traditional";
inline constexpr const char* kLanguageEnglish = "English";
inline constexpr const char* kLanguageFileExt = ".lng";

inline std::string LanguageFile(std::string_view language) { return NameWithSuffix(language, kLanguageFileExt); }

// Statement templates: the report's name with kReportTemplateSuffix.
inline constexpr const char* kReportCustSingle = "zqv_RptCustSingle";
inline constexpr const char* kReportCustTrade = "zqv_RptCustTrade";
inline constexpr const char* kReportTemplateSuffix = "_cs.dat";

inline std::string ReportTemplateFile(std::string_view report) {
  return NameWithSuffix(report, kReportTemplateSuffix);
}

// The debug log of a program is its file name with this extension.
inline constexpr const char* kLogFileExt = ".log";
