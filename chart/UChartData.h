// The bars of one chart: the history of a symbol and period, fetched from the
// tick-centre server over a connection of the chart's own, and the current
// bar built from the live ticks.
//
// History protocol (one frame each way, compressed by the connection):
// - request: the 32-bit command 100 followed by the 148-byte THistoryRequest;
// - reply: the 148-byte request as the server echoes it, followed by zero or
//   more 44-byte THistoryBar records.
// A reply is taken only when its echoed history symbol (letter case ignored)
// and period match the request the chart holds now, so a late reply for an
// earlier request never replaces the bars.
//
// Times are TBarTime values: seconds since 1970-01-01 00:00 read as a
// wall-clock date and time. Every date computation here works on those
// seconds with calendar arithmetic, never through the local time zone, so no
// time-zone or daylight-saving rule can move a bar.
//
// Everything runs on the user-interface thread; no locks are taken.
#pragma once

#include "foundation/TickRecord.h"
#include "client/UAppDM.h"
#include "foundation/DateTimeUtils.h"
#include "client/UIPServer.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A chart period in minutes. The bucket rules know 1, 5, 15, 30, 60, 240,
// 1440 (day), 10080 (week) and 43200 (month); any other value starts a new bar
// with every tick.
using TChartPeriod = std::int32_t;

inline constexpr TChartPeriod kPeriodM1 = 1;
inline constexpr TChartPeriod kPeriodM5 = 5;
inline constexpr TChartPeriod kPeriodM15 = 15;
inline constexpr TChartPeriod kPeriodM30 = 30;
inline constexpr TChartPeriod kPeriodH1 = 60;
inline constexpr TChartPeriod kPeriodH4 = 240;
inline constexpr TChartPeriod kPeriodD1 = 1440;
inline constexpr TChartPeriod kPeriodW1 = 10080;
inline constexpr TChartPeriod kPeriodMN = 43200;
// The periods of the period tool bar, in its order.
inline constexpr TChartPeriod kOfferedPeriods[] = {kPeriodM1, kPeriodM5,  kPeriodM15, kPeriodM30,
                                                   kPeriodH1, kPeriodD1, kPeriodW1,  kPeriodMN};

// The history request command and the sizes of the records.
inline constexpr std::int32_t kHistoryCommand = 100;
inline constexpr int kHistoryRequestSize = 148;
inline constexpr int kHistoryBarSize = 44;
inline constexpr int kHistoryMessageSize = 4 + kHistoryRequestSize;
inline constexpr int kHistorySymbolSize = 12;
// Connect attempts of one history request before it is given up.
inline constexpr int kHistoryConnectAttempts = 4;
// History bars older than this many years before the current local time are
// dropped.
inline constexpr int kHistoryMaxAgeYears = 5;
// The chart manager gives every container the trading day's start
// (kTradingDayStart of the data module, 6:00) as its day-bar offset.

// Packed: read fields by value, never through a reference or pointer to one.
#pragma pack(push, 1)
// The history request: 148 bytes, little-endian; every byte not named is 0.
struct THistoryRequest {
  char Head[68] = {};                          // bytes 0..67, zero
  char HistorySymbol[kHistorySymbolSize] = {};  // bytes 68..79, zero padded, not necessarily zero ended
  std::int32_t Period = 0;                     // bytes 80..83, minutes
  std::int32_t Digits = 0;                     // bytes 84..87, decimals of the prices
  std::int32_t TimeZone = 0;                   // bytes 88..91, the server's time zone in hours
  char Tail[56] = {};                          // bytes 92..147, zero; 96..103 cleared before every send

  // The history symbol: up to the first zero byte or 12 characters.
  std::string Symbol() const;
  // Zero-fills the whole field, then writes at most 12 characters of the
  // symbol (a 12-character symbol has no terminating zero).
  void SetSymbol(std::string_view symbol);
};

// One history bar: 44 bytes, little-endian.
struct THistoryBar {
  TBarTime Time = 0;
  double Open = 0;
  double Low = 0;
  double High = 0;
  double Close = 0;
  double Extra = 0;  // a fifth value: kept with the bar, shown nowhere
};
#pragma pack(pop)

static_assert(sizeof(THistoryRequest) == kHistoryRequestSize, "the history request is 148 bytes on the wire");
static_assert(sizeof(THistoryBar) == kHistoryBarSize, "a history bar is 44 bytes on the wire");

// Where the bytes cleared before every send lie.
inline constexpr int kHistoryClearedOffset = 96;
inline constexpr int kHistoryClearedSize = 8;

// One bar of a chart.
struct TChartData {
  double Bid = 0;  // of the last tick applied to it; 0 for bars from history
  double Ask = 0;
  TBarTime Time = 0;  // the start of the bar
  double Open = 0;
  double Low = 0;
  double High = 0;
  double Close = 0;
  double Extra = 0;  // the history record's fifth value; 0 for bars built from ticks
};

// ---------------------------------------------------------------------------
// Calendar arithmetic on TBarTime

struct TBarDateTime {
  int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};

inline constexpr std::int64_t kBarSecondsPerDay = 86400;

// The wall-clock date and time of a bar time.
TBarDateTime DecodeBarTime(TBarTime time);
// The bar time of a wall-clock date and time; false for an invalid date or
// time, or one outside 1970-01-01 00:00:00 to 2106-02-07 06:28:15.
bool EncodeBarTime(const TBarDateTime& parts, TBarTime& time);
// Days since 1899-12-30 (fraction: time of day) = 25569 + seconds / 86400.
TDateTime BarTimeToDateTime(TBarTime time);
// (value - 25569) * 86400, rounded to the nearest integer (halves to even),
// clamped to the range of TBarTime (a non-finite value gives 0).
TBarTime DateTimeToBarTime(TDateTime value);
// The same moment N years earlier (N may be negative for later), the day
// clamped to the length of the month (29 February goes to the 28th); 0 when
// that lies before 1970, the largest bar time when after its range.
TBarTime BarTimeYearsBack(TBarTime time, int years);

// The bucket rules of a period, with the daily bars' offset in seconds (the
// day-bar offset as a fraction of a day times 86400, rounded).
//   1, 5, 15, 30: same day and hour, and minute div p equal;
//   60, 240:      same day, and (hour * 60) div p equal;
//   1440:         B <= T < midnight after B's date + the offset;
//   10080:        the same week from Sunday on (weeks counted from Sunday
//                 2012-03-04 with floor division, so weeks before it are
//                 whole weeks too);
//   43200:        same year and month;
//   other:        never.
bool IsSameBarOf(TChartPeriod period, std::int64_t dayOffsetSeconds, TBarTime barTime, TBarTime tickTime);
// The start of the bar a tick at Time opens: the bucket's first minute, hour,
// midnight, Sunday midnight or first of the month; other periods: Time itself.
TBarTime BarStartTimeOf(TChartPeriod period, TBarTime time);

// ---------------------------------------------------------------------------

class TChartDataContainer : public QObject {
  Q_OBJECT
 public:
  // The local wall-clock time as seconds since 1970-01-01 00:00.
  using TClock = std::function<std::int64_t()>;

  // Empty: no bars, a zero request, the connection created (compressing,
  // reconnecting) but not connected.
  explicit TChartDataContainer(QObject* owner = nullptr);
  // Closes and frees the connection, then the bars.
  ~TChartDataContainer() override;
  TChartDataContainer(const TChartDataContainer&) = delete;
  TChartDataContainer& operator=(const TChartDataContainer&) = delete;

  // The symbol code that ticks are matched against (the product's Symbol, not
  // its history symbol).
  std::string Symbol;

  // The tick-centre endpoint and the proxy, copied into the connection before
  // every connect.
  std::string Host;
  int Port = 0;
  TProxySettings Proxy;

  // The daily bars' offset as a fraction of a day: a daily bar takes the ticks
  // up to this time of the next day (kTradingDayStart: 6:00).
  double DayBarOffset = 0;

  // The clock of the five-year cut-off of history bars; empty: the local
  // clock (UnixNow).
  void SetClock(TClock clock) { m_Clock = std::move(clock); }

  // Copies the 148 bytes; its period is the period of the next history.
  void SetHistoryRequest(const THistoryRequest& request);
  const THistoryRequest& HistoryRequest() const { return m_Request; }
  // The period of the request held now.
  TChartPeriod Period() const { return m_Request.Period; }
  // The period the bars held were loaded with; live ticks are bucketed by it
  // until the history of a new request arrives. Before any load: the
  // request's period.
  TChartPeriod BarsPeriod() const { return m_HaveBarsPeriod ? m_BarsPeriod : m_Request.Period; }

  // Connects when needed (up to kHistoryConnectAttempts attempts) and sends
  // the request; without a connection nothing is sent and nothing reported.
  // The connection stays open for the next request. A request that has not
  // been answered when the connection drops is sent again as soon as the
  // connection is back.
  void RequestHistory();

  // The connection's frame handler. A reply shorter than the echo, or whose
  // echo names another history symbol (letter case ignored) or period than
  // the request held now, is ignored. Otherwise the bars are replaced by every
  // complete 44-byte record (a shorter tail is ignored) that is not older than
  // five years before the clock's time and whose open, low, high and close are
  // non-zero finite numbers, sorted by time; then OnLoaded is raised.
  void HistoryReceived(TIPClientBase* sender, const std::string& host, int port, const char* data, int length);

  // Updates the last bar or starts a new one from a tick of the symbol; ticks
  // of other symbols, ticks before any bar and ticks whose bid is not a
  // finite number are ignored.
  void ApplyTick(const TTickRecord& tick);

  int BarCount() const { return static_cast<int>(m_Bars.size()); }
  // The bar at Index, or nullptr outside 0..BarCount()-1. Valid until the
  // bars next change.
  const TChartData* GetBar(int index) const;
  const TChartData* LastBar() const;
  void ClearBars();
  // The bars in order, oldest first.
  const std::vector<TChartData>& Bars() const { return m_Bars; }

  // The bucket rules with the period of BarsPeriod() and this container's
  // day-bar offset.
  bool IsSameBar(TBarTime barTime, TBarTime tickTime) const;
  TBarTime BarStartTime(TBarTime time) const;
  // Orders the bars by ascending time (equal times keep their order).
  void SortBars();

  // The history connection, owned (tests shorten its intervals).
  TIPClientBase& Connection() { return *m_Connection; }

 signals:
  // Change events; any number of subscribers (QObject::connect with the
  // subscriber as context, so the connection ends with it).
  // Raised after every accepted history reply, also when it held no bar.
  void OnLoaded(TChartDataContainer* sender);
  // Raised after every applied tick; Bar is a copy of the bar as the tick
  // left it.
  void OnBarChanged(TChartDataContainer* sender, const TTickRecord& tick, bool isNew, const TChartData& bar);

 private:
  std::int64_t DayOffsetSeconds() const;
  std::int64_t NowSeconds() const;
  void SendRequest();
  void OnConnected();

  std::unique_ptr<TIPClientBase> m_Connection;
  THistoryRequest m_Request;
  std::vector<TChartData> m_Bars;
  TChartPeriod m_BarsPeriod = 0;
  bool m_HaveBarsPeriod = false;
  TClock m_Clock;
  // A request was sent and no matching reply has come yet.
  bool m_Pending = false;
  // RequestHistory calls running (they wait inside the connect).
  int m_Requesting = 0;
  // Counts RequestHistory calls, so that one that waited for a connect while a
  // later one started leaves the sending to the later one.
  std::uint64_t m_RequestGen = 0;
  // The RequestHistory call whose request went out last.
  std::uint64_t m_SentGen = 0;
  std::shared_ptr<bool> m_Alive;
};
