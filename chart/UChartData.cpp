/*
 * Holds the bars of one symbol and period and keeps them current. RequestHistory connects if
 * necessary and sends the stored request; the answer reaches HistoryReceived through the
 * connection's callback, replaces the whole list and raises OnLoaded. ApplyTick then moves the
 * last bar or appends one and raises OnBarChanged, relying on the list being in time order. The
 * free functions do the calendar work in 64-bit seconds since 1970 and clamp or reject what a bar
 * time cannot hold.
 */
#include "chart/UChartData.h"

#include "foundation/GbkText.h"
#include "foundation/NumberUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::int64_t kMaxBarTime = std::numeric_limits<TBarTime>::max();
// Whole days (since 1899-12-30) of 1970-01-01 and of Sunday 2012-03-04, the
// first day of the week count.
constexpr std::int64_t kUnixDays = 25569;
constexpr std::int64_t kWeekOrigin = 40972;

// Built-in division rounds toward zero, which would put the days just before the origin into week
// 0. Here -1 / 7 gives -1, so Saturday 2012-03-03 falls in the week before.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

TBarTime ClampBarTime(std::int64_t seconds) {
  if (seconds < 0) return 0;
  if (seconds > kMaxBarTime) return static_cast<TBarTime>(kMaxBarTime);
  return static_cast<TBarTime>(seconds);
}

// Seconds since 1970-01-01 00:00 of a wall-clock date and time (negative
// before 1970); false for an invalid date or time.
bool CivilSeconds(const TBarDateTime& p, std::int64_t& seconds) {
  TDateTime date = 0;
  if (!EncodeDate(p.Year, p.Month, p.Day, date)) return false;
  // EncodeDate checks only the date, so the time fields are checked here; 23:59:59 is the latest
  // time accepted.
  if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59) return false;
  // EncodeDate gives a whole number of days, exactly representable.
  const std::int64_t days = static_cast<std::int64_t>(date) - kUnixDays;
  seconds = days * kBarSecondsPerDay + p.Hour * 3600 + p.Minute * 60 + p.Second;
  return true;
}

// Weeks since the Sunday 2012-03-04, negative before it.
std::int64_t WeekIndex(TBarTime time) {
  const std::int64_t wholeDays = static_cast<std::int64_t>(time / kBarSecondsPerDay) + kUnixDays;
  return FloorDiv(wholeDays - kWeekOrigin, 7);
}

bool IsMinutePeriod(TChartPeriod p) { return p == 1 || p == 5 || p == 15 || p == 30; }
bool IsHourPeriod(TChartPeriod p) { return p == 60 || p == 240; }

}  // namespace

// ---------------------------------------------------------------------------
// Records

std::string THistoryRequest::Symbol() const {
  // A symbol that fills the field has no terminating zero, so the field size has to end the scan
  // too.
  std::size_t n = 0;
  while (n < sizeof(HistorySymbol) && HistorySymbol[n] != '\0') ++n;
  return std::string(HistorySymbol, n);
}

void THistoryRequest::SetSymbol(std::string_view symbol) {
  // Clearing first leaves no tail of a longer earlier symbol behind. A symbol longer than the
  // field is cut to its size.
  std::memset(HistorySymbol, 0, sizeof(HistorySymbol));
  std::memcpy(HistorySymbol, symbol.data(), std::min(symbol.size(), sizeof(HistorySymbol)));
}

// ---------------------------------------------------------------------------
// Calendar arithmetic

TBarDateTime DecodeBarTime(TBarTime time) {
  TBarDateTime out;
  TDateTimeParts parts;
  // A whole number of days: the calendar conversion is exact.
  const std::int64_t days = time / kBarSecondsPerDay + kUnixDays;
  if (DecodeDateTime(static_cast<double>(days), parts)) {
    out.Year = parts.Year;
    out.Month = parts.Month;
    out.Day = parts.Day;
  }
  // The time of day comes from the integer remainder and not from a fraction of a day, so no
  // second is lost to rounding: 34215 gives 09:30:15.
  const std::uint32_t sod = static_cast<std::uint32_t>(time % kBarSecondsPerDay);
  out.Hour = static_cast<int>(sod / 3600);
  out.Minute = static_cast<int>(sod / 60 % 60);
  out.Second = static_cast<int>(sod % 60);
  return out;
}

bool EncodeBarTime(const TBarDateTime& parts, TBarTime& time) {
  std::int64_t seconds = 0;
  // Unlike ClampBarTime this refuses a time out of range and leaves the output untouched.
  if (!CivilSeconds(parts, seconds) || seconds < 0 || seconds > kMaxBarTime) return false;
  time = static_cast<TBarTime>(seconds);
  return true;
}

TDateTime BarTimeToDateTime(TBarTime time) {
  return static_cast<double>(kUnixDays) + static_cast<double>(time) / static_cast<double>(kBarSecondsPerDay);
}

TBarTime DateTimeToBarTime(TDateTime value) {
  if (!std::isfinite(value)) return 0;
  // A second is not an exact fraction of a day in a double, so the product is rounded to the
  // nearest second; cutting it off could land one second early.
  const double seconds =
      RoundHalfEven((value - static_cast<double>(kUnixDays)) * static_cast<double>(kBarSecondsPerDay));
  if (seconds <= 0) return 0;
  // The limits are compared as doubles before the cast, since converting a double outside the
  // target's range is undefined.
  if (seconds >= static_cast<double>(kMaxBarTime)) return static_cast<TBarTime>(kMaxBarTime);
  return static_cast<TBarTime>(seconds);
}

TBarTime BarTimeYearsBack(TBarTime time, int years) {
  TBarDateTime p = DecodeBarTime(time);
  const std::int64_t year = static_cast<std::int64_t>(p.Year) - years;
  if (year < 1970) return 0;
  if (year > 9999) return static_cast<TBarTime>(kMaxBarTime);
  p.Year = static_cast<int>(year);
  std::int64_t seconds = 0;
  // 29 February of a year that has none becomes the 28th.
  while (!CivilSeconds(p, seconds) && p.Day > 28) --p.Day;
  return ClampBarTime(seconds);
}

bool IsSameBarOf(TChartPeriod period, std::int64_t dayOffsetSeconds, TBarTime barTime, TBarTime tickTime) {
  const std::int64_t b = barTime;
  const std::int64_t t = tickTime;
  const std::int64_t dayB = b / kBarSecondsPerDay;
  const std::int64_t dayT = t / kBarSecondsPerDay;
  if (IsMinutePeriod(period)) {
    const std::int64_t sodB = b % kBarSecondsPerDay;
    const std::int64_t sodT = t % kBarSecondsPerDay;
    // Day, hour and the slot within the hour must all match. For 15 minutes, 10:31 and 10:44 are
    // both in slot 2, while 10:14 is in slot 0 and 10:16 in slot 1.
    return dayB == dayT && sodB / 3600 == sodT / 3600 && (sodB / 60 % 60) / period == (sodT / 60 % 60) / period;
  }
  if (IsHourPeriod(period)) {
    const std::int64_t hourB = b % kBarSecondsPerDay / 3600;
    const std::int64_t hourT = t % kBarSecondsPerDay / 3600;
    return dayB == dayT && hourB * 60 / period == hourT * 60 / period;
  }
  switch (period) {
    // The daily bar stays open past midnight by the offset: with 7200 seconds, a tick at 01:30 the
    // next day still belongs to it. A tick before the bar's own time does not.
    case kPeriodD1: return b <= t && t < (dayB + 1) * kBarSecondsPerDay + dayOffsetSeconds;
    case kPeriodW1: return WeekIndex(barTime) == WeekIndex(tickTime);
    case kPeriodMN: {
      if (dayB == dayT) return true;
      const TBarDateTime pb = DecodeBarTime(barTime);
      const TBarDateTime pt = DecodeBarTime(tickTime);
      return pb.Year == pt.Year && pb.Month == pt.Month;
    }
    // A period not listed has no slots: no two times match, and BarStartTimeOf returns the time
    // unchanged.
    default:
      return false;
  }
}

TBarTime BarStartTimeOf(TChartPeriod period, TBarTime time) {
  const std::int64_t t = time;
  const std::int64_t midnight = t / kBarSecondsPerDay * kBarSecondsPerDay;
  const std::int64_t hour = t % kBarSecondsPerDay / 3600;
  if (IsMinutePeriod(period)) {
    const std::int64_t minute = t / 60 % 60;
    // Integer division drops the part of the slot already gone: 10:44 at 15 minutes gives 44 / 15
    // * 15 = 30, so the bar starts at 10:30.
    return ClampBarTime(midnight + hour * 3600 + minute / period * period * 60);
  }
  // Evaluated from left to right: hour 7 at 240 minutes gives 420 / 240 = 1, then 240 minutes,
  // then hour 4, so the bar starts at 04:00.
  if (IsHourPeriod(period)) return ClampBarTime(midnight + hour * 60 / period * period / 60 * 3600);
  switch (period) {
    case kPeriodD1:
      return ClampBarTime(midnight);
    case kPeriodW1:
      // The week's Sunday; the first days of 1970 belong to a week that began
      // before 1970, whose start is clamped to 1970-01-01.
      return ClampBarTime((kWeekOrigin + WeekIndex(time) * 7 - kUnixDays) * kBarSecondsPerDay);
    case kPeriodMN: {
      TBarDateTime p = DecodeBarTime(time);
      p.Day = 1;
      p.Hour = p.Minute = p.Second = 0;
      TBarTime start = 0;
      return EncodeBarTime(p, start) ? start : ClampBarTime(midnight);
    }
    default: return time;
  }
}

// ---------------------------------------------------------------------------
// The container

TChartDataContainer::TChartDataContainer(QObject* owner)
    : QObject(owner), m_Connection(std::make_unique<TIPClientBase>()), m_Alive(std::make_shared<bool>(true)) {
  m_Connection->Compress = true;
  m_Connection->AutoReconnect = true;
  // The callbacks capture this, which holds because the container owns the connection and the
  // destructor ends it before the bars go.
  m_Connection->OnRecvData = [this](TIPClientBase* sender, const std::string& fromHost, int fromPort, const char* data,
                                    int length) { HistoryReceived(sender, fromHost, fromPort, data, length); };
  m_Connection->OnClientConnected = [this](TIPClientBase*, const std::string&, int) { OnConnected(); };
}

TChartDataContainer::~TChartDataContainer() {
  *m_Alive = false;
  m_Connection.reset();
  m_Bars.clear();
}

// Sends nothing, but takes effect at once on incoming data: HistoryReceived compares each answer
// with this request and drops those for another period or symbol.
void TChartDataContainer::SetHistoryRequest(const THistoryRequest& request) { m_Request = request; }

std::int64_t TChartDataContainer::NowSeconds() const { return m_Clock ? m_Clock() : UnixNow(); }

std::int64_t TChartDataContainer::DayOffsetSeconds() const {
  if (!std::isfinite(DayBarOffset)) return 0;
  // Far beyond any span of bar times, so the sums stay small.
  constexpr double kLimit = 1e6 * kBarSecondsPerDay;
  // DayBarOffset is in days, so 0.125 becomes 10800 seconds. The clamp comes before the cast so
  // that a huge value still fits the integer.
  const double seconds = std::clamp(RoundHalfEven(DayBarOffset * kBarSecondsPerDay), -kLimit, kLimit);
  return static_cast<std::int64_t>(seconds);
}

void TChartDataContainer::RequestHistory() {
  // This local copy of the shared flag outlives the container, so it can still be read after the
  // wait below. Once it is false no member may be touched, not even the counter.
  auto alive = m_Alive;
  // The generation settles overlapping calls. If call 1 waits and call 2 arrives and sends, the
  // sent generation is 2, equal to the newest, and call 1 leaves without sending a duplicate.
  ++m_RequestGen;
  ++m_Requesting;
  for (int attempt = 0; attempt < kHistoryConnectAttempts && !m_Connection->IsConnected(); ++attempt) {
    TIPClientBase& c = *m_Connection;
    c.RemoteHost = Host;
    c.RemotePort = Port;
    c.Proxy = Proxy;
    // Waits, running the event loop: the container may be gone afterwards.
    c.SetActive(true);
    if (!*alive) return;
  }
  --m_Requesting;
  if (!m_Connection->IsConnected()) return;
  // A request made while this one waited for the connect may have sent the
  // newest request already.
  if (m_SentGen == m_RequestGen) return;
  SendRequest();
}

void TChartDataContainer::SendRequest() {
  // Works on a copy, so the bytes cleared for sending stay intact in the stored request.
  THistoryRequest request = m_Request;
  std::memset(reinterpret_cast<char*>(&request) + kHistoryClearedOffset, 0, kHistoryClearedSize);
  char payload[kHistoryMessageSize];
  const std::int32_t command = kHistoryCommand;
  std::memcpy(payload, &command, sizeof(command));
  std::memcpy(payload + sizeof(command), &request, sizeof(request));
  m_SentGen = m_RequestGen;
  // Stays set until an accepted answer arrives, which is how OnConnected knows that a dropped
  // request has to go out again.
  m_Pending = true;
  m_Connection->SendFrame(payload, kHistoryMessageSize);
}

void TChartDataContainer::OnConnected() {
  // A reconnect by the keep-alive: the request that the dropped connection
  // left unanswered goes out again. Connects made by RequestHistory send on
  // their own.
  if (m_Requesting == 0 && m_Pending) SendRequest();
}

void TChartDataContainer::HistoryReceived(TIPClientBase*, const std::string&, int, const char* data, int length) {
  // The answer begins with an echo of the request. This check also keeps the subtraction in the
  // record count from wrapping below zero.
  if (data == nullptr || length < kHistoryRequestSize) return;
  THistoryRequest echo;
  std::memcpy(&echo, data, sizeof(echo));
  if (echo.Period != m_Request.Period || !GbkSameText(echo.Symbol(), m_Request.Symbol())) return;

  const TBarTime cutoff = BarTimeYearsBack(ClampBarTime(NowSeconds()), kHistoryMaxAgeYears);
  // The division ignores an incomplete record at the end: data for two and a half bars yields two.
  const std::size_t count = (static_cast<std::size_t>(length) - kHistoryRequestSize) / kHistoryBarSize;
  std::vector<TChartData> bars;
  bars.reserve(count);
  const char* p = data + kHistoryRequestSize;
  for (std::size_t i = 0; i < count; ++i, p += kHistoryBarSize) {
    THistoryBar rec;
    std::memcpy(&rec, p, sizeof(rec));
    if (rec.Time < cutoff) continue;
    const double open = rec.Open, low = rec.Low, high = rec.High, close = rec.Close;
    if (open == 0 || low == 0 || high == 0 || close == 0) continue;
    if (!std::isfinite(open) || !std::isfinite(low) || !std::isfinite(high) || !std::isfinite(close)) continue;
    TChartData bar;
    bar.Time = rec.Time;
    bar.Open = open;
    bar.Low = low;
    bar.High = high;
    bar.Close = close;
    bar.Extra = rec.Extra;
    bars.push_back(bar);
  }
  // The old bars are replaced only after the whole answer is read, and are not merged. An answer
  // without usable bars therefore empties the list and still raises OnLoaded.
  m_Bars.swap(bars);
  // The period is kept with the bars because m_Request can change while they are still in use.
  m_BarsPeriod = echo.Period;
  m_HaveBarsPeriod = true;
  m_Pending = false;
  SortBars();
  emit OnLoaded(this);
}

void TChartDataContainer::ApplyTick(const TTickRecord& tick) {
  const double bid = tick.Bid;
  const double ask = tick.Ask;
  const TBarTime time = tick.Time;
  // Without history there is no bar to extend, so ticks are dropped until some has loaded.
  if (m_Bars.empty() || !std::isfinite(bid) || !GbkSameText(TickSymbol(tick), Symbol)) return;
  TChartData& last = m_Bars.back();
  bool same = IsSameBar(last.Time, time);
  TBarTime start = 0;
  if (!same) {
    start = BarStartTime(time);
    // A tick from before the last bar (a clock set back, a server ahead of
    // the local clock) never starts a bar dated before it: it moves the last.
    if (start < last.Time) same = true;
  }
  // The signal passes this local copy, which stays valid even if a receiver clears or replaces the
  // bars.
  TChartData changed;
  if (same) {
    last.Bid = bid;
    last.Ask = ask;
    if (last.High < bid) last.High = bid;
    // A low of 0 counts as not yet set; without that test a positive bid could never replace it.
    if (last.Low == 0 || last.Low > bid) last.Low = bid;
    last.Close = bid;
    changed = last;
  } else {
    changed.Bid = bid;
    changed.Ask = ask;
    changed.Open = changed.High = changed.Low = changed.Close = bid;
    changed.Extra = 0;
    // The bar is dated at the start of its slot and not at the tick, so later ticks of the same
    // slot find it.
    changed.Time = start;
    m_Bars.push_back(changed);
  }
  emit OnBarChanged(this, tick, !same, changed);
}

// The pointer leads into the vector, so it is good only until bars are next added, replaced or
// cleared.
const TChartData* TChartDataContainer::GetBar(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_Bars.size()) return nullptr;
  return &m_Bars[static_cast<std::size_t>(index)];
}

const TChartData* TChartDataContainer::LastBar() const { return m_Bars.empty() ? nullptr : &m_Bars.back(); }

// The request and its pending state stay as they are; ticks are ignored until history fills the
// list again.
void TChartDataContainer::ClearBars() { m_Bars.clear(); }

bool TChartDataContainer::IsSameBar(TBarTime barTime, TBarTime tickTime) const {
  return IsSameBarOf(BarsPeriod(), DayOffsetSeconds(), barTime, tickTime);
}

TBarTime TChartDataContainer::BarStartTime(TBarTime time) const { return BarStartTimeOf(BarsPeriod(), time); }

void TChartDataContainer::SortBars() {
  // Bars with equal times are all kept, and the stable sort leaves them in the order they arrived.
  const auto earlier = [](const TChartData& a, const TChartData& b) { return a.Time < b.Time; };
  // A server sends its bars in order: the check spares the sort.
  if (!std::is_sorted(m_Bars.begin(), m_Bars.end(), earlier)) std::stable_sort(m_Bars.begin(), m_Bars.end(), earlier);
}
