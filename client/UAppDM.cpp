/*
 * Owns the terminal's settings, account and product records, quote store and dealing client, and
 * runs a session over them. The constructor builds the records and gives the dealing client bare
 * pointers to them, so the order of creation and destruction matters. Login finds a server group
 * and line by probing, writes the endpoint into the configuration and signs in; LoadSessionData
 * then fills the records, and RegisterTickObservers lets quotes reach them. This object may be
 * destroyed while a probe or request is waiting, so such methods copy m_Alive first and test it
 * before they go on.
 */
#include "client/UAppDM.h"

#include <QElapsedTimer>

#include <filesystem>
#include <system_error>

#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/FrameCompression.h"
#include "foundation/GbkText.h"
#include "foundation/ProgramNames.h"
#include "foundation/TextUtils.h"
#include "foundation/DateTimeUtils.h"
#include "client/UClientConfig.h"
#include "client/UClientTrading.h"
#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBills.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "client/UIPTrading.h"
#include "client/ULaunchSwitches.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "client/UReportLayout.h"
#include "client/UReportRender.h"
#include "client/UReportViewer.h"
#include "client/UStatements.h"
#include "records/USYSParams.h"
#include "records/USYSResources.h"
#include "records/USoftDistribution.h"
#include "client/UTickContainer.h"

// Points to the first TAppDM made; a second one leaves it alone, and the destructor clears it just
// for the object it points to.
TAppDM* AppDM = nullptr;

namespace {

bool gDebugConfiguration = false;

std::string InAppDir(const char* name) { return GetAppDir() + "/" + name; }

// The codes after which a live account's login goes on to the next group:
// the group does not know the account, or it did not answer.
bool TryNextGroup(int code) { return code == kErrAccountMissing || code == kErrNetwork; }

}  // namespace

bool IsDebugConfiguration() { return gDebugConfiguration; }
void SetDebugConfiguration(bool on) { gDebugConfiguration = on; }

// --- Server groups -------------------------------------------------------------------

TServerGroup ServerGroupOf(const TSoftDistribution& d, int group) {
  switch (group) {
    case 1: return {d.TradeHost, d.TradeHostB, d.TradePort, d.TickPort, d.TradeHostName};
    case 2: return {d.TradeHost2, d.TradeHost2B, d.TradePort2, d.TickPort2, d.TradeHostName2};
    case 3: return {d.TradeHost3, d.TradeHost3B, d.TradePort3, d.TickPort3, d.TradeHostName3};
    case 4: return {d.TradeHost4, d.TradeHost4B, d.TradePort4, d.TickPort4, d.TradeHostName4};
    case 5: return {d.TradeHost5, d.TradeHost5B, d.TradePort5, d.TickPort5, d.TradeHostName5};
    // Any other number gives empty host names, which callers treat as a group that is not there.
    default: return {};
  }
}

std::string ServerGroupHost(const TServerGroup& group, int line) {
  // Any line but kLineMain selects the backup host, kLineAuto included.
  return line == kLineMain ? group.MainHost : group.BackupHost;
}

std::vector<int> ServerListGroups(const TSoftDistribution& dist) {
  // Item 0 stands for no particular group. Groups without a name are left out, so positions and
  // group numbers can differ: with names for 1, 2 and 4 the result is 0, 1, 2, 4 and group 4 sits
  // at item 3.
  std::vector<int> items{0};
  for (int g = 1; g <= kServerGroupCount; ++g) {
    if (!ServerGroupOf(dist, g).Name.empty()) items.push_back(g);
  }
  return items;
}

int ServerListItemOfGroup(const TSoftDistribution& dist, int group) {
  const std::vector<int> items = ServerListGroups(dist);
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (items[i] == group) return static_cast<int>(i);
  }
  return 0;
}

// --- Creation and destruction ----------------------------------------------------------

TAppDM::TAppDM(QObject* owner)
    : QObject(owner), ProbeTimeoutMs(kProbeTimeoutMs), m_Alive(std::make_shared<bool>(true)) {
  // 1. The company settings; the terminal cannot run without them.
  m_Distribution = std::make_unique<TSoftDistribution>();
  std::string err;
  if (!m_Distribution->LoadDistributionFile(TSoftDistribution::DistributionFileName(), err)) {
    WriteLogFmt("TAppDM: %s", err);
    // Leaving by exception skips the destructor, but the smart pointers still free what they hold.
    // It happens before the plain pointer m_Trading gets its object and before AppDM is set.
    throw EDistributionFileError(err);
  }
  // 2. A new updater that came with the last update.
  ReplaceUpdater();
  // 3. to 7. The records and lists, wired to each other.
  m_Config = std::make_unique<TClientConfig>();
  m_Resources = std::make_unique<TSYSResources>();
  m_Customer = std::make_shared<TCustomerItem>();
  m_SYSParams = std::make_unique<TSYSParams>();
  m_RootCompany = std::make_shared<TCompanyItem>();
  m_OwnCompany = std::make_shared<TCompanyItem>();
  m_CompParams = std::make_unique<TCompParams>();
  m_Products = std::make_unique<TProducts>();
  m_CustBills = std::make_unique<TCustBills>(TCustBills::kModeOpen);
  m_PendBills = std::make_unique<TCustBills>(TCustBills::kModePending);
  m_CustBills->Products = m_Products.get();
  m_PendBills->Products = m_Products.get();
  m_BillSumms = std::make_unique<TCustBillSumms>();
  m_BillSumms->Products = m_Products.get();
  m_BillSumms->Bills = m_CustBills.get();
  m_Historys = std::make_unique<TCustHistorys>();
  m_Mails = std::make_unique<TMails>();
  // 8. The tick store with its quote connection.
  m_TickContainer = std::make_unique<TTickContainer>();
  // 9. The trading client, which only refers to the others.
  m_Trading = new TClientTrading(this);
  // Bare pointers to objects this class owns. The destructor sets them to null before it frees the
  // objects, so a record added here needs its line there too.
  m_Trading->ClientConfig = m_Config.get();
  m_Trading->Products = m_Products.get();
  m_Trading->Company = m_OwnCompany.get();
  m_Trading->Customer = m_Customer.get();
  m_Trading->SYSParams = m_SYSParams.get();
  m_Trading->SYSResources = m_Resources.get();
  m_Trading->TickContainer = m_TickContainer.get();
  m_Trading->CustBills = m_CustBills.get();
  m_Trading->PendBills = m_PendBills.get();
  m_Trading->BillSumms = m_BillSumms.get();
  m_Trading->Historys = m_Historys.get();
  m_Trading->Mails = m_Mails.get();
  m_Trading->CompParams = m_CompParams.get();
  m_Trading->RequestTimeout = kAppRequestTimeoutMs;
  // 10.
  LoadConfig();
  // Published last, so code that finds AppDM set finds a module whose records are wired and whose
  // configuration is loaded.
  if (!AppDM) AppDM = this;
}

// The shared flag is cleared before anything else: a method still waiting in a probe or request
// holds its own copy of the pointer, reads false when it resumes and can return without touching
// freed members.
TAppDM::~TAppDM() {
  *m_Alive = false;
  if (AppDM == this) AppDM = nullptr;
  // The texts asked for during the run reach the language file.
  if (IsDebugConfiguration() && !m_Resources->CollectionFile.empty()) m_Resources->SaveToFile();
  // The trading client outlives some of the objects it refers to below.
  m_Trading->ClientConfig = nullptr;
  m_Trading->Products = nullptr;
  m_Trading->Company = nullptr;
  m_Trading->Customer = nullptr;
  m_Trading->SYSParams = nullptr;
  m_Trading->SYSResources = nullptr;
  m_Trading->TickContainer = nullptr;
  m_Trading->CustBills = nullptr;
  m_Trading->PendBills = nullptr;
  m_Trading->BillSumms = nullptr;
  m_Trading->Historys = nullptr;
  m_Trading->Mails = nullptr;
  m_Trading->CompParams = nullptr;
  // The tick store goes first: it closes the quote connection and forgets
  // the observers before any of them is freed.
  m_TickContainer.reset();
  m_Distribution.reset();
  delete m_Trading;  // closes the dealing connection
  m_Trading = nullptr;
  m_Config.reset();
  m_Customer.reset();
  m_SYSParams.reset();
  m_RootCompany.reset();
  m_OwnCompany.reset();
  m_BillSumms.reset();
  m_Historys.reset();
  m_Products.reset();
  m_CompParams.reset();
  m_CustBills.reset();
  m_PendBills.reset();
  m_Resources.reset();
  m_Mails.reset();
}

// False also means that no new updater was found. The constructor ignores the result, so a failed
// replacement does not stop the start of the terminal.
bool TAppDM::ReplaceUpdater() {
  const std::string fresh = InAppDir(kUpdaterNewFile);
  if (!FileExists(fresh)) return false;
  const std::string program = ProgramFile(kProgramUpdater);
  const std::string target = GetAppDir() + "/" + program;
  std::string bytes;
  // Read completely before the running updater is stopped, so an unreadable file leaves that
  // process and its program untouched.
  if (!ReadFileBytes(fresh, bytes, kMaxUpdaterBytes)) {
    WriteLogFmt("TAppDM.ReplaceUpdater: %s cannot be read", Utf8ToGbk(fresh));
    return false;
  }
  // Only our own updater of this folder is stopped; it must not rewrite the
  // folder while its program file is replaced.
  if (FileExists(target)) KillProcessByName(program, UpdaterKillTimeouts);
  // The old file is replaced in one rename: it stays whole when the copy fails.
  if (!WriteFileAtomic(target, bytes)) {
    WriteLogFmt("TAppDM.ReplaceUpdater: %s cannot be written", Utf8ToGbk(target));
    return false;
  }
  // Executable for whoever may read it.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::perms p = fs::status(target, ec).permissions();
  if (ec) return false;
  // Execution follows reading: 644 becomes 755, 640 becomes 750 and 600 becomes 700. The add
  // option keeps the bits already set.
  fs::perms exec = fs::perms::owner_exec;
  if ((p & fs::perms::group_read) != fs::perms::none) exec |= fs::perms::group_exec;
  if ((p & fs::perms::others_read) != fs::perms::none) exec |= fs::perms::others_exec;
  fs::permissions(target, exec, fs::perm_options::add, ec);
  if (ec) {
    WriteLogFmt("TAppDM.ReplaceUpdater: %s cannot be made executable", Utf8ToGbk(target));
    return false;
  }
  return true;
}

void TAppDM::LoadConfig() {
  m_Config->LoadClientConfig();
  // Outside debug mode the distribution file's endpoints replace whatever the configuration held,
  // so hosts edited there take effect in debug mode alone.
  if (!DebugMode()) {
    // The login replaces these by the group and line it chooses.
    m_Config->ZQV_Host = m_Distribution->TradeHost;
    m_Config->Trade_Port = m_Distribution->TradePort;
    m_Config->Tick_Port = m_Distribution->TickPort;
    m_Config->TickCenter_Host = m_Distribution->DataHost;
    m_Config->TickCenter_Port = m_Distribution->DataPort;
  }
  // The built-in texts; the login window loads the language file.
  m_Resources->CollectionFile.clear();
  m_Resources->LoadFromFile();
  SetDebugConfiguration(FileExists(TClientConfig::ClientConfigFileName()) &&
                        TClientConfig::ReadDebugConfiguration());
  m_Config->NewsServer = TClientConfig::ReadNewsServer();
}

// --- Probes and endpoints ----------------------------------------------------------------

void TAppDM::SetupProbe(TIPClientTrading& probe) const {
  // A probe is a client of its own, so testing a host leaves the session of m_Trading undisturbed.
  // It takes the same proxy, since an answer without it would say nothing about the way the real
  // connection goes; it does not reconnect, because one answer or timeout is the whole result.
  probe.RequestTimeout = ProbeTimeoutMs;
  probe.ProbeTimeoutMs = ProbeTimeoutMs;
  probe.Compress = true;
  probe.AutoReconnect = false;
  probe.Proxy = m_Config->ProxySettings();
}

bool TAppDM::ProbeHost(const std::string& host, int port) {
  auto alive = m_Alive;
  TIPClientTrading probe;
  SetupProbe(probe);
  int elapsed = 0;
  const bool ok = probe.ProbeServer(host, port, elapsed);
  // False means no answer or that this object was destroyed during the probe; the caller tells
  // them apart with its own copy of m_Alive.
  return *alive && ok;
}

bool TAppDM::ChooseLine(const std::string& hostA, const std::string& hostB, int& line, int port) {
  line = kLineAuto;
  // Equal hosts need no comparison and get no probe, so true here does not prove that the server
  // answers.
  if (hostA == hostB) {
    line = kLineMain;
    return true;
  }
  auto alive = m_Alive;
  TIPClientTrading probe;
  SetupProbe(probe);
  int timeA = 0;
  int timeB = 0;
  const bool a = probe.ProbeServer(hostA, port, timeA);
  if (!*alive) return false;
  const bool b = probe.ProbeServer(hostB, port, timeB);
  if (!*alive) return false;
  if (a && b) {
    // The shorter time wins and a tie goes to the backup: 40 ms against 55 gives main, 40 against
    // 40 gives backup.
    line = timeA < timeB ? kLineMain : kLineBackup;
  } else if (a) {
    line = kLineMain;
  } else if (b) {
    line = kLineBackup;
  } else {
    return false;
  }
  return true;
}

void TAppDM::SetServerEndpoint(const std::string& tradeHost, int tradePort, int tickPort, int dataPort,
                               const std::string& dataHost) {
  auto alive = m_Alive;
  // The connection is closed before the endpoint changes and opened afterwards, so no open session
  // runs on values that no longer match the configuration.
  m_Trading->SetTradingActive(false);
  m_Config->ZQV_Host = tradeHost;
  m_Config->Trade_Port = tradePort;
  m_Config->Tick_Port = tickPort;
  m_Config->TickCenter_Host = dataHost;
  m_Config->TickCenter_Port = dataPort;
  if (!*alive) return;
  m_Trading->SetTradingActive(true);
}

bool TAppDM::ConnectForRegistration(std::string& errText) {
  auto alive = m_Alive;
  if (!DebugMode()) {
    const TServerGroup g1 = ServerGroupOf(*m_Distribution, 1);
    int line = kLineAuto;
    if (!ChooseLine(g1.MainHost, g1.BackupHost, line, g1.TradePort)) {
      // ChooseLine also fails when this object was destroyed, and m_Trading must not be touched
      // then, so the flag is tested before the text is fetched.
      if (!*alive) return false;
      errText = m_Trading->ErrorText(kErrNetwork, DefaultCodeText(kErrNetwork));
      return false;
    }
    if (!*alive) return false;
    m_Trading->SetTradingActive(false);
    m_Config->ZQV_Host = ServerGroupHost(g1, line);
    m_Config->Trade_Port = g1.TradePort;
    m_Config->Tick_Port = g1.TickPort;
    m_Config->TickCenter_Host = line == kLineMain ? m_Distribution->DataHost : m_Distribution->DataHost2;
    m_Config->TickCenter_Port = m_Distribution->DataPort;
  }
  // A connect that fails shows in the registration's own error (10002).
  m_Trading->SetTradingActive(true);
  return *alive;
}

// --- Login ------------------------------------------------------------------------------

bool TAppDM::GroupUsable(int group) const {
  if (group < 1 || group > kServerGroupCount) return false;
  const std::string host = ServerGroupOf(*m_Distribution, group).MainHost;
  // The last group needs a main host longer than kGroup5MinHostLength, so a short text there does
  // not count as a host; the other groups need just a non-empty one.
  return group == kServerGroupCount ? host.size() > kGroup5MinHostLength : !host.empty();
}

bool TAppDM::AttemptGroup(int group, int line, int& code) {
  auto alive = m_Alive;
  const TServerGroup g = ServerGroupOf(*m_Distribution, group);
  const std::string dataHost = line == kLineMain ? m_Distribution->DataHost : m_Distribution->DataHost2;
  SetServerEndpoint(ServerGroupHost(g, line), g.TradePort, g.TickPort, m_Distribution->DataPort, dataHost);
  if (!*alive) return false;
  // Preset so that a login which fails without setting a code counts as no answer and the search
  // goes on.
  code = kErrNetwork;
  std::string err;  // the caller words the final failure from the code
  return m_Trading->CustomerLogin(*m_Customer, code, err) && *alive;
}

bool TAppDM::PickLineOnGroup(int group, int& line) {
  auto alive = m_Alive;
  const TServerGroup g = ServerGroupOf(*m_Distribution, group);
  // A line asked for is tried first and kept when it answers. Otherwise ChooseLine compares both
  // hosts and may overwrite line, so Login passes a copy.
  if (line == kLineMain || line == kLineBackup) {
    if (ProbeHost(ServerGroupHost(g, line), g.TradePort)) return true;
    if (!*alive) return false;
  }
  return ChooseLine(g.MainHost, g.BackupHost, line, g.TradePort) && *alive;
}

bool TAppDM::SearchLine(bool live, int& line, std::string& errText) {
  auto alive = m_Alive;
  const TSoftDistribution& d = *m_Distribution;
  int tryLine = line;
  if (tryLine == kLineMain || tryLine == kLineBackup) {
    // A chosen line is kept when its host answers.
    bool answered = true;
    // Practice accounts test group 1 and live accounts group 2. A live account without a second
    // group makes no probe here and keeps its line, since answered starts as true.
    if (!live) {
      answered = ProbeHost(ServerGroupHost(ServerGroupOf(d, 1), tryLine), d.TradePort);
    } else if (!d.TradeHost2.empty()) {
      answered = ProbeHost(ServerGroupHost(ServerGroupOf(d, 2), tryLine), d.TradePort2);
    }
    if (!*alive) return false;
    if (!answered) tryLine = kLineAuto;
  } else if (m_RememberedLine != kLineAuto) {
    tryLine = m_RememberedLine;
  } else {
    // 0 means a live account without a second group: there is no preferred group, and the search
    // below decides.
    const int group = !live ? 1 : (!d.TradeHost2.empty() ? 2 : 0);
    if (group != 0) {
      const TServerGroup g = ServerGroupOf(d, group);
      int found = kLineAuto;
      const bool ok = ChooseLine(g.MainHost, g.BackupHost, found, g.TradePort);
      if (!*alive) return false;
      if (ok) {
        tryLine = found;
        m_RememberedLine = found;
      }
    }
  }
  if (tryLine != kLineAuto) {
    line = tryLine;
    return true;
  }
  // Search the groups in order. A pass ends at the first group that answers
  // or at the first group without a main host (the search then ends with
  // the line undecided); only a pass over all five groups without an answer
  // is repeated.
  for (int pass = 0; pass < kLineSearchPasses; ++pass) {
    for (int group = 1; group <= kServerGroupCount; ++group) {
      const TServerGroup g = ServerGroupOf(d, group);
      if (group > 1 && g.MainHost.empty()) {
        line = kLineAuto;
        return true;
      }
      int found = kLineAuto;
      const bool ok = ChooseLine(g.MainHost, g.BackupHost, found, g.TradePort);
      if (!*alive) return false;
      if (ok) {
        // What is returned is the line alone; Login applies it to the groups it picks itself,
        // whichever group answered here.
        line = found;
        return true;
      }
    }
  }
  errText = m_Trading->ErrorText(kErrNetwork, DefaultCodeText(kErrNetwork));
  return false;
}

bool TAppDM::Login(const std::string& custId, const std::string& password, int accountType, int& line, int& group,
                   std::string& errText) {
  auto alive = m_Alive;
  // AttemptGroup signs in with this record, so it is filled before a connection is made. It keeps
  // the hash and not the password as typed.
  m_Customer->CustId = custId;
  m_Customer->password = PasswordHash(password);
  m_Customer->itype = accountType;

  int code = kErrNetwork;
  // One attempt at the configured endpoint, with no probes or other groups; success is reported as
  // group 1 with an undecided line.
  if (DebugMode()) {
    m_Trading->SetTradingActive(true);
    if (!*alive) return false;
    if (m_Trading->CustomerLogin(*m_Customer, code, errText)) {
      if (!*alive) return false;
      line = kLineAuto;
      group = 1;
      return true;
    }
    return false;
  }
  if (accountType != kAccountPractice && accountType != kAccountLive) {
    errText = LoginFailedText();
    return false;
  }
  const bool live = accountType == kAccountLive;
  if (line != kLineMain && line != kLineBackup) line = kLineAuto;

  // A live account's chosen group first.
  int tried = 0;
  if (live && GroupUsable(group)) {
    const int chosen = group;
    int tryLine = line;
    const bool reachable = PickLineOnGroup(chosen, tryLine);
    if (!*alive) return false;
    if (reachable) {
      if (AttemptGroup(chosen, tryLine, code)) {
        line = tryLine;
        group = chosen;
        return true;
      }
      if (!*alive) return false;
      // A code other than a missing account or a lost network is taken as final, so the other
      // groups are not asked.
      if (!TryNextGroup(code)) {
        errText = m_Trading->ErrorText(code, LoginFailedText());
        return false;
      }
      // Set after a real sign-in attempt; a group that did not answer the probe stays untried and
      // may come up again below.
      tried = chosen;
    }
  }

  // The automatic choice.
  int tryLine = line;
  if (!SearchLine(live, tryLine, errText)) return false;

  const auto attempt = [&](int g) {
    if (!AttemptGroup(g, tryLine, code)) return false;
    line = tryLine;
    group = g;
    return true;
  };
  if (!live || Trim(m_Distribution->TradeHost2).empty()) {
    // If group 1 was already tried, code still holds its failure and words the error.
    if (tried != 1 && attempt(1)) return true;
    if (!*alive) return false;
    errText = m_Trading->ErrorText(code, LoginFailedText());
    return false;
  }
  if (tried != 2) {
    if (attempt(2)) return true;
    if (!*alive) return false;
  }
  // code is read before each further group, so a final refusal ends the loop. Example: chosen
  // group 3 does not know the account; then 2, 4 and 5 follow in that order while the answer stays
  // the same, and 3 is skipped.
  for (int g = 3; g <= kServerGroupCount && TryNextGroup(code); ++g) {
    if (g == tried || !GroupUsable(g)) continue;
    if (attempt(g)) return true;
    if (!*alive) return false;
  }
  errText = m_Trading->ErrorText(code, LoginFailedText());
  return false;
}

// --- Load after login ----------------------------------------------------------------------

bool TAppDM::LoadSessionData(std::string& errText, const TLoadStartEvent& onStart, const TLoadDoneEvent& onDone,
                             const TLoadStepEvent& onStep) {
  auto alive = m_Alive;
  QElapsedTimer clock;
  clock.start();
  // Each event goes out twice, as a callback and as a signal. Either may lead to the destruction
  // of this object, hence the test after each one.
  if (onStart) onStart(this, kLoadSessionSteps);
  if (!*alive) return false;
  emit OnStart(this, kLoadSessionSteps);
  if (!*alive) return false;

  TClientTrading& t = *m_Trading;
  // The request of each step; ids are read when the step runs, since the
  // customer record is filled by step 3.
  const std::function<bool()> steps[] = {
      [&] { return t.GetSysParams(*m_SYSParams, errText); },
      [&] { return t.GetCompany(kRootCompanyId, *m_RootCompany, errText); },
      [&] { return t.GetCustomer(m_Customer->CustId, *m_Customer, errText); },
      [&] { return t.GetCompany(m_Customer->CompId, *m_OwnCompany, errText); },
      [&] { return t.GetProducts(*m_Products, errText); },
      [&] { return t.GetCompParams(m_Customer->CompId, *m_CompParams, errText); },
      [&] { return t.QueryBillsByState(m_Customer->CustId, 1, *m_CustBills, errText); },
      [&] { return t.QueryBillsByState(m_Customer->CustId, 2, *m_PendBills, errText); },
  };
  // Steps are numbered by their place in the array; the tests for step 1 and step 8 below must be
  // adapted when a request is inserted.
  int step = 0;
  for (const auto& request : steps) {
    ++step;
    if (onStep) onStep(this, step);
    if (!*alive) return false;
    emit OnStep(this, step);
    if (!*alive) return false;
    bool done = false;
    // A failed request is repeated, up to kLoadStepTries tries in all. If it still fails the load
    // ends without OnDone, and the records of earlier steps stay filled.
    for (int attempt = 0; attempt < kLoadStepTries && !done; ++attempt) {
      done = request();
      if (!*alive) return false;
    }
    if (!done) return false;
    if (step == 1) m_BatchCloseAll = m_SYSParams->GetParamBool(kParamBatchCloseAll, false);
    // The sums refer to the products of step 5 and the open bills of step 7, so they are worked
    // out once the last list is in.
    if (step == 8) m_BillSumms->RecalcSumms();
  }
  if (onStep) onStep(this, kLoadSessionSteps);
  if (!*alive) return false;
  emit OnStep(this, kLoadSessionSteps);
  if (!*alive) return false;
  t.RemoveDisallowedProducts(*m_Products);
  // From now on every product list the server sends is filtered the same way.
  t.AccountLoaded = true;
  if (onDone) onDone(this);
  if (!*alive) return false;
  emit OnDone(this);
  if (!*alive) return false;
  WriteLogFmt(kLoadSessionLogFormat, clock.elapsed());
  return true;
}

// --- After start-up ---------------------------------------------------------------------

void TAppDM::SetQuotesActive(bool active) {
  TTickContainer& ticks = *m_TickContainer;
  if (active) {
    // Copied at activation, so a changed endpoint or proxy reaches the quotes the next time they
    // are switched on. Quotes use the dealing host with a port of their own.
    ticks.Host = m_Config->ZQV_Host;
    ticks.Port = m_Config->Tick_Port;
    ticks.Proxy = m_Config->ProxySettings();
  }
  ticks.SetTickActive(active);
}

void TAppDM::RegisterTickObservers() {
  // One registration lasts for the life of the object, so a repeated call does not add the same
  // lists as observers again.
  if (m_ObserversRegistered) return;
  m_ObserversRegistered = true;
  m_TickContainer->AddObserver(m_Products.get());
  m_TickContainer->AddObserver(m_CustBills.get());
  m_TickContainer->AddObserver(m_PendBills.get());
  m_TickContainer->AddObserver(m_BillSumms.get());
}

bool TAppDM::RefreshAccount(std::string& errText) {
  // Before a login there is no account id; the call then fails with the network text and sends
  // nothing.
  if (!m_Customer || m_Customer->CustId.empty()) {
    errText = m_Trading->ErrorText(kErrNetwork, DefaultCodeText(kErrNetwork));
    return false;
  }
  return m_Trading->RequestAccountRefresh(m_Customer->CustId, errText);
}

// --- Statements ------------------------------------------------------------------------

std::string TAppDM::ReportTemplatePath(std::string_view name) {
  return JoinPath({GetAppDir(), ReportTemplateFile(name)});
}

namespace {

// The layout of a statement: its own template when the file exists, else the
// built-in one. In debug configuration a missing template is first written
// from the built-in layout (never over an existing file).
TReportLayout StatementLayout(const std::string& path, const TReportLayout& builtin) {
  if (FileExists(path)) return LoadReportLayout(path, builtin);
  // A failed write is logged and nothing more: this report uses the built-in layout either way.
  // Once written, the file is found and loaded by later reports.
  if (IsDebugConfiguration() && !WriteFileAtomic(path, WriteReportTemplate(builtin)))
    WriteLogFmt("Report template %s could not be written", Utf8ToGbk(path));
  return builtin;
}

}  // namespace

std::unique_ptr<TReportDocument> TAppDM::PrepareStatement(double start, double end) {
  return PrepareReport(true, start, end);
}

std::unique_ptr<TReportDocument> TAppDM::PrepareTradeReport(double start, double end) {
  return PrepareReport(false, start, end);
}

std::unique_ptr<TReportDocument> TAppDM::PrepareReport(bool account, double start, double end) {
  auto alive = m_Alive;
  TStatementSources src;
  src.Trading = m_Trading;
  src.Customer = m_Customer.get();
  src.RootCompany = m_RootCompany.get();
  src.Products = m_Products.get();
  src.CustBills = m_CustBills.get();
  src.PendBills = m_PendBills.get();
  // The builders get the flag too, so they can notice when this object goes away while they gather
  // data.
  src.Alive = alive;
  TReportData data = account ? BuildAccountStatementData(src, start, end) : BuildActivityStatementData(src, start, end);
  if (!*alive) return nullptr;
  const TReportLayout layout =
      account ? StatementLayout(ReportTemplatePath(kReportCustSingle), BuiltinAccountStatementLayout())
              : StatementLayout(ReportTemplatePath(kReportCustTrade), BuiltinActivityStatementLayout());
  TReportRenderOptions options;
  options.PrintTime = NowDateTime();
  options.SellText = m_Resources->GetText("", "Sell", "卖出"_gbk);
  options.BuyText = m_Resources->GetText("", "Buy", "买入"_gbk);
  return std::make_unique<TReportDocument>(layout, std::move(data), std::move(options));
}

void TAppDM::ShowStatement(double start, double end) {
  // A null document means that the object was destroyed while the data were gathered; nothing is
  // shown and no member is touched. The document lives until ShowReportDocument returns.
  if (const auto doc = PrepareStatement(start, end)) ShowReportDocument(*doc);
}

void TAppDM::ShowTradeReport(double start, double end) {
  if (const auto doc = PrepareTradeReport(start, end)) ShowReportDocument(*doc);
}
