// The system's thin layer over the operating system: message boxes, opening a
// web address, playing a sound file, the version of our own program files,
// ending a running program of our program folder, and two field checks.
//
// Message boxes, the address opener, the sound player and the process killer
// are services behind small interfaces, so the core never links Qt Gui or
// Widgets and tests put fakes in their place. The real message boxes and the
// desktop's address opener live in foundation/ui (InstallDesktopServices);
// until they are installed, boxes are written to the debug log, questions
// answer No and addresses are refused with a log line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QObject;

// Captions of the two boxes (UTF-8 here; shown through the GBK helper).
inline constexpr const char* kCaptionInfoUtf8 = "信息";
inline constexpr const char* kCaptionQuestionUtf8 = "询问";

// Texts are GBK. owner: the window the box belongs to (a QWidget), or null.
class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  // Information icon, OK button, caption "信息"; returns when closed.
  virtual void ShowInfo(QObject* owner, const std::string& text) = 0;
  // Question icon, Yes and No buttons, caption "询问"; true for Yes.
  virtual bool AskYesNo(QObject* owner, const std::string& text) = 0;
};

// The service in force; never null.
std::shared_ptr<IMessageBoxService> GetMessageBoxService();
// Installs a service; null puts back the default one (log, answer No).
void SetMessageBoxService(std::shared_ptr<IMessageBoxService> service);

void ShowInfo(QObject* owner, const std::string& text);
bool AskYesNo(QObject* owner, const std::string& text);

// ---------------------------------------------------------------------------
// Web addresses

// Opens a checked address (UTF-8); the desktop's one is installed by
// foundation/ui over QDesktopServices::openUrl.
using TUrlOpener = std::function<bool(const std::string& url)>;
void SetUrlOpener(TUrlOpener opener);  // empty: none, addresses are refused

// Opens a web address (GBK) in the default browser: nothing for an empty
// address; "http://" is put in front unless the address contains "http" (or
// when it has no scheme at all); then only a valid http or https address with
// a host is opened, anything else is refused and logged. True when the
// address was handed to the browser.
bool OpenUrl(const std::string& address);

// ---------------------------------------------------------------------------
// Sound

// Starts playing a sound file (UTF-8 path) without waiting; nothing when the
// file does not exist or there is no sound (any error of the sound library).
// True when playing started.
bool PlaySoundFile(const std::string& path);

// Plays an existing sound file; the real one is libcanberra.
using TSoundPlayer = std::function<bool(const std::string& path)>;
void SetSoundPlayerForTests(TSoundPlayer player);  // empty: the real one

// ---------------------------------------------------------------------------
// File versions

// For our own program files (the running program, or zqvpro, zqvtum or the
// development server in the program folder): the four parts of the build's
// version and the text "%d.%d.%d.%d" made of them. Other files carry no
// version information here: the empty text, the parts 0.
std::string GetFileVersionText(const std::string& fileName, int& major, int& minor, int& release, int& build);

// ---------------------------------------------------------------------------
// Processes

// How long KillProcessByName lets the program end by itself, then after
// SIGTERM before SIGKILL, then after SIGKILL.
inline constexpr std::chrono::milliseconds kKillProcessWait{5000};
inline constexpr std::chrono::milliseconds kKillTermGrace{2000};
inline constexpr std::chrono::milliseconds kKillFinalWait{2000};

struct TKillTimeouts {
  std::chrono::milliseconds Wait = kKillProcessWait;
  std::chrono::milliseconds TermGrace = kKillTermGrace;
  std::chrono::milliseconds FinalWait = kKillFinalWait;
};

// Ends one running program: the first process (lowest id) of our own user
// whose executable is the file moduleName in our program folder (never this
// process). Waits for it to end, then SIGTERM, then SIGKILL. A name with a
// path part is refused. True when such a process was found and has ended.
bool KillProcessByName(const std::string& moduleName, const TKillTimeouts& timeouts = {});

// Takes the place of KillProcessByName's search and signals, for tests of
// the code that replaces a program (the arguments as KillProcessByName got them).
using TProcessKiller = std::function<bool(const std::string& moduleName, const TKillTimeouts& timeouts)>;
void SetProcessKillerForTests(TProcessKiller killer);  // empty: the real one

// ---------------------------------------------------------------------------
// Field checks of the practice-account registration

// Exactly 18 bytes, each a digit or a letter "A".."X" / "a".."x".
bool IsValidIdCard(std::string_view text);
// More than 6 bytes, each a digit or "-".
bool IsValidPhone(std::string_view text);
