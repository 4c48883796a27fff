// The terminal's data module: it creates, wires and owns every object of the
// trading client and data model, installs a new updater that came with the
// last update, loads the configuration, and offers what the login window and
// the main window call: the login with its choice of server group and line,
// the load of the account data after the login, the quote switch and the
// registration of the tick observers.
//
// Server groups and lines. A company serves its traders from up to five
// server groups of the distribution record, each with a main and a backup
// host. Line 1 is the main host, any other line the backup host; line 0 is
// "automatic": the login probes both hosts of a group and takes the faster.
// A live account falls back over the further groups when a group does not
// know the account or does not answer.
//
// Everything runs on the user-interface thread. Probes, the login and the
// load wait for the network while running the event loop; the data module may
// be destroyed inside such a wait (the application ends), and every operation
// then returns false at once without touching it again.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ProcessKiller.h"

class TClientConfig;
class TClientTrading;
class TCompanyItem;
class TCompParams;
class TCustBills;
class TCustBillSumms;
class TCustHistorys;
class TCustomerItem;
class TIPClientTrading;
class TMails;
class TProducts;
class TReportDocument;
class TSoftDistribution;
class TSYSParams;
class TSYSResources;
class TTickContainer;

// Longest wait of the dealing connection for one reply, in milliseconds.
inline constexpr int kAppRequestTimeoutMs = 25000;
// The load after login: its steps and the tries of each request step.
inline constexpr int kLoadSessionSteps = 9;
inline constexpr int kLoadStepTries = 3;
// Passes of the search for a group that answers a probe.
inline constexpr int kLineSearchPasses = 3;
inline constexpr int kServerGroupCount = 5;
// The main host of group 5 is used only when it is longer than this.
inline constexpr std::size_t kGroup5MinHostLength = 4;
// The time of day (a quarter of a day, 06:00) that divides the daily bars.
inline constexpr double kTradingDayStart = 0.25;
// A new updater larger than this is not installed.
inline constexpr std::uint64_t kMaxUpdaterBytes = 512ull * 1024 * 1024;
// The company id of the root company.
inline constexpr const char* kRootCompanyId = "root";
// The system parameter that shows the close-all command.
inline constexpr const char* kParamBatchCloseAll = "BatchCloseAll";
// The debug log line of a finished load: the milliseconds it took.
inline constexpr const char* kLoadSessionLogFormat = "0000000   %d";

// Lines: the login window's line list.
inline constexpr int kLineAuto = 0;
inline constexpr int kLineMain = 1;
inline constexpr int kLineBackup = 2;

// Account types: the login window's account-type list.
inline constexpr int kAccountPractice = 0;
inline constexpr int kAccountLive = 1;

// The debug configuration: the Boolean Debug of section [Client] of
// "CntConfig.ini", read once by the data module (false without the file).
// In debug configuration the language table is saved at exit, statements
// open in the designer and the indicator library can be edited.
bool IsDebugConfiguration();
void SetDebugConfiguration(bool on);

// One server group of the distribution record.
struct TServerGroup {
  std::string MainHost;
  std::string BackupHost;
  std::int32_t TradePort = 0;
  std::int32_t TickPort = 0;
  std::string Name;  // display name in the login window's server list
};

// Group 1 to 5 of the record; an empty group for any other number.
TServerGroup ServerGroupOf(const TSoftDistribution& dist, int group);
// The host of a group for a line: the main host for line 1, else the backup host.
std::string ServerGroupHost(const TServerGroup& group, int line);

// The login window's server list: item 0 is "automatic" (group 0), then one
// item per group whose display name is not empty, in group order. The result
// holds the group number of every item, so item i logs in to group Items[i].
std::vector<int> ServerListGroups(const TSoftDistribution& dist);
// The list item of a group (as "LastServer" keeps it); 0 when the group is
// not listed.
int ServerListItemOfGroup(const TSoftDistribution& dist, int group);

// The distribution file could not be read: the terminal cannot start. The
// text (GBK) says why.
class EDistributionFileError : public std::runtime_error {
 public:
  explicit EDistributionFileError(const std::string& text) : std::runtime_error(text) {}
};

class TAppDM : public QObject {
  Q_OBJECT
 public:
  using TLoadStartEvent = std::function<void(TAppDM* sender, int max)>;
  using TLoadStepEvent = std::function<void(TAppDM* sender, int step)>;
  using TLoadDoneEvent = std::function<void(TAppDM* sender)>;

  // Builds everything: reads "Distribution.dst" of the program folder
  // (throws EDistributionFileError when it cannot be read), installs a new
  // updater, creates and wires the trading objects and loads the
  // configuration. No connection is opened. Becomes the global AppDM when
  // there is none yet.
  explicit TAppDM(QObject* owner = nullptr);
  // Saves the language table in debug configuration, then frees the objects
  // in a fixed order. Nothing is sent to the server.
  ~TAppDM() override;
  TAppDM(const TAppDM&) = delete;
  TAppDM& operator=(const TAppDM&) = delete;

  // --- The owned objects, read directly by the user interface --------------------
  TSoftDistribution& SoftDistribution() { return *m_Distribution; }
  TClientConfig& ClientConfig() { return *m_Config; }
  TSYSResources& SYSResources() { return *m_Resources; }
  TCustomerItem& Customer() { return *m_Customer; }
  // The same record, for a window that keeps it across waits.
  std::shared_ptr<TCustomerItem> CustomerPtr() const { return m_Customer; }
  TSYSParams& SYSParams() { return *m_SYSParams; }
  TCompanyItem& RootCompany() { return *m_RootCompany; }
  TCompanyItem& OwnCompany() { return *m_OwnCompany; }
  std::shared_ptr<TCompanyItem> RootCompanyPtr() const { return m_RootCompany; }
  std::shared_ptr<TCompanyItem> OwnCompanyPtr() const { return m_OwnCompany; }
  TCompParams& CompParams() { return *m_CompParams; }
  TProducts& Products() { return *m_Products; }
  TCustBills& CustBills() { return *m_CustBills; }  // open positions
  TCustBills& PendBills() { return *m_PendBills; }  // pending orders
  TCustBillSumms& BillSumms() { return *m_BillSumms; }
  TCustHistorys& Historys() { return *m_Historys; }
  TMails& Mails() { return *m_Mails; }
  TTickContainer& TickContainer() { return *m_TickContainer; }
  TClientTrading& ClientTrading() { return *m_Trading; }

  // Set by the load after login from the system parameter "BatchCloseAll";
  // the main window shows its close-all command only when it is true.
  bool BatchCloseAll() const { return m_BatchCloseAll; }

  // The line of the first successful automatic choice of this run (0 before);
  // later automatic logins reuse it without probing.
  int RememberedLine() const { return m_RememberedLine; }

  // Bound on a line probe's connect and on its reply, in milliseconds.
  int ProbeTimeoutMs;
  // How long ReplaceUpdater lets a running updater end before stopping it.
  TKillTimeouts UpdaterKillTimeouts;

  // --- Start-up ------------------------------------------------------------------

  // Installs "zqvtum.new" of the program folder as the updater: a running
  // updater of our program folder is ended first, then the new file replaces
  // the old one through a temporary file and gets its execute bits. A failed
  // copy leaves the old updater in place; "zqvtum.new" stays. True when the
  // new updater was installed.
  bool ReplaceUpdater();
  // The configuration ("CntConfig.ini" endpoints in debug mode, else those of
  // the distribution record), the language table's built-in texts and the
  // debug configuration.
  void LoadConfig();

  // --- Login (the login window) --------------------------------------------------

  // Logs in. Line in: the line chosen (0 automatic, 1 main, 2 backup); out:
  // the line used. Group in: the server group chosen (0 automatic, 1 to 5);
  // out: the group logged in to. A live account's chosen group is tried
  // first; when it is out of reach, does not answer or does not know the
  // account, the automatic search follows (without that group), while any
  // other refusal (a wrong password) ends the login. A practice account
  // always uses group 1. In
  // debug mode the endpoint of "CntConfig.ini" is used without probes (Line 0,
  // Group 1). False with ErrText (GBK) when no login succeeded. The password
  // and its hash are never logged.
  [[nodiscard]] bool Login(const std::string& custId, const std::string& password, int accountType, int& line,
                           int& group, std::string& errText);
  // Probes both hosts (on one temporary connection) and takes the faster:
  // Line 1 for HostA, 2 for HostB; equal texts give 1 without a probe. False
  // (Line 0) when neither answered.
  bool ChooseLine(const std::string& hostA, const std::string& hostB, int& line, int port);
  // True when the host answered a probe.
  bool ProbeHost(const std::string& host, int port);
  // Points the configuration at one group and line and reconnects the
  // dealing connection.
  void SetServerEndpoint(const std::string& tradeHost, int tradePort, int tickPort, int dataPort,
                         const std::string& dataHost);
  // Connects the dealing connection for the registration of a practice
  // account (group 1, the faster line; the endpoint of "CntConfig.ini" in
  // debug mode). False with the text of 10002 when no host of group 1 answers.
  [[nodiscard]] bool ConnectForRegistration(std::string& errText);

  // --- Load after login ----------------------------------------------------------

  // Fetches the account data in nine steps: system parameters, root company,
  // customer, own company, products, company parameters, open positions,
  // pending orders, then removes the products the company may not trade.
  // OnStart(9) once, OnStep(n) before step n, OnDone after the last step:
  // the callbacks given (each may be empty), then the signals of the same
  // names. A request step is tried 3 times; when all fail the load returns
  // false at once (OnDone is not called) with the request's error text in
  // ErrText.
  [[nodiscard]] bool LoadSessionData(std::string& errText, const TLoadStartEvent& onStart = {},
                                     const TLoadDoneEvent& onDone = {}, const TLoadStepEvent& onStep = {});

  // --- After start-up (the main window) ------------------------------------------

  // Starts the quote connection at the dealing host's quote port with the
  // configuration's proxy, or stops it.
  void SetQuotesActive(bool active);
  // Registers the products, the open positions, the pending orders and the
  // bill summaries with the tick store, in this order, once.
  void RegisterTickObservers();
  // Asks the server to push the account again; false when there is no
  // account or the message could not be sent (ErrText: the network
  // error's text).
  [[nodiscard]] bool RefreshAccount(std::string& errText);
  // The boundary between daily bars: 06:00.
  static double GetTradingDayStart() { return kTradingDayStart; }

  // --- Statements (the main window's report commands) -----------------------------

  // The template file of a statement: the program folder joined with Name
  // and "_cs.dat" ("zqv_RptCustSingle", "zqv_RptCustTrade").
  static std::string ReportTemplatePath(std::string_view name);
  // The account statement of the period (date-times): the datasets (queries
  // waiting with the dealing connection's RequestTimeout), the layout of its
  // own template when that file exists (the built-in one otherwise, or when
  // the template is refused) and the document. In debug configuration the
  // layout used is first written as the template file when there is none
  // yet, as a starting point to edit. Null when this data module was
  // destroyed during a query.
  std::unique_ptr<TReportDocument> PrepareStatement(double start, double end);
  // The activity statement, the same way.
  std::unique_ptr<TReportDocument> PrepareTradeReport(double start, double end);
  // Prepare…, then the report viewer (ShowReportDocument).
  void ShowStatement(double start, double end);
  void ShowTradeReport(double start, double end);

 signals:
  // The progress of LoadSessionData, for any number of subscribers (a
  // connection with the subscriber as context ends with it).
  void OnStart(TAppDM* sender, int max);
  void OnStep(TAppDM* sender, int step);
  void OnDone(TAppDM* sender);

 private:
  // One login attempt on a group and line; Code gets the refusal's code.
  bool AttemptGroup(int group, int line, int& code);
  // The line for a live account's chosen group: the chosen line when its
  // host answers, else the faster of the group's hosts. False when neither
  // answers.
  bool PickLineOnGroup(int group, int& line);
  // The automatic search of the server groups and lines; false with ErrText
  // when no group answered in every pass.
  bool SearchLine(bool live, int& line, std::string& errText);
  // Whether a chosen group can be logged in to.
  bool GroupUsable(int group) const;
  // A temporary probe connection with the configuration's proxy.
  void SetupProbe(TIPClientTrading& probe) const;
  // The account statement (Account) or the activity statement.
  std::unique_ptr<TReportDocument> PrepareReport(bool account, double start, double end);

  std::unique_ptr<TSoftDistribution> m_Distribution;
  std::unique_ptr<TClientConfig> m_Config;
  std::unique_ptr<TSYSResources> m_Resources;
  std::shared_ptr<TCustomerItem> m_Customer;
  std::unique_ptr<TSYSParams> m_SYSParams;
  std::shared_ptr<TCompanyItem> m_RootCompany;
  std::shared_ptr<TCompanyItem> m_OwnCompany;
  std::unique_ptr<TCompParams> m_CompParams;
  std::unique_ptr<TProducts> m_Products;
  std::unique_ptr<TCustBills> m_CustBills;
  std::unique_ptr<TCustBills> m_PendBills;
  std::unique_ptr<TCustBillSumms> m_BillSumms;
  std::unique_ptr<TCustHistorys> m_Historys;
  std::unique_ptr<TMails> m_Mails;
  std::unique_ptr<TTickContainer> m_TickContainer;
  TClientTrading* m_Trading = nullptr;  // a child of this object, freed in order

  bool m_BatchCloseAll = false;
  bool m_ObserversRegistered = false;
  int m_RememberedLine = 0;
  // False once this object is being destroyed; waits check it.
  std::shared_ptr<bool> m_Alive;
};

// The data module of the running terminal (the first one created), or null.
extern TAppDM* AppDM;
