// The chart data container's history reply: the 148-byte echo of the request,
// then 44-byte bars, followed by ticks applied to the loaded bars. The first
// byte picks the period; its top bit passes the input's own echo instead of
// a matching one, so the echo check is fuzzed too.
#include "tests/fuzz/FuzzSupport.h"

#include "chart/UChartData.h"
#include "simulator/SimTickCentre.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::int64_t kNow = 1710504000;  // 2024-03-15 12:00 UTC

THistoryRequest Request(TChartPeriod period) {
  THistoryRequest r;
  r.SetSymbol("EURUSD");
  r.Period = period;
  r.Digits = 4;
  r.TimeZone = 8;
  return r;
}

std::string Echo(TChartPeriod period) {
  const THistoryRequest r = Request(period);
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

constexpr int kPeriodCount = static_cast<int>(sizeof(kOfferedPeriods) / sizeof(kOfferedPeriods[0]));

}  // namespace

void FuzzOne(std::string_view data) {
  if (data.empty()) return;
  const unsigned char selector = static_cast<unsigned char>(data[0]);
  const TChartPeriod period = kOfferedPeriods[selector % kPeriodCount];
  TChartDataContainer container;
  container.Symbol = "EURUSD";
  container.DayBarOffset = kTradingDayStart;
  container.SetClock([] { return kNow; });
  container.SetHistoryRequest(Request(period));
  const std::string reply = (selector & 0x80) ? std::string(data.substr(1)) : Echo(period) + std::string(data.substr(1));
  container.HistoryReceived(&container.Connection(), "127.0.0.1", 1, reply.data(), static_cast<int>(reply.size()));

  const auto& bars = container.Bars();
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const TChartData& b = bars[i];
    if (!std::isfinite(b.Open) || !std::isfinite(b.Low) || !std::isfinite(b.High) || !std::isfinite(b.Close))
      std::abort();
    if (i > 0 && bars[i - 1].Time > b.Time) std::abort();
  }
  if (bars.empty()) return;
  // A few ticks after the last bar, at times and prices taken from the
  // input's last bytes.
  const TBarTime last = bars.back().Time;
  for (std::size_t k = 0; k < 4 && k < data.size(); ++k) {
    const unsigned char b = static_cast<unsigned char>(data[data.size() - 1 - k]);
    TTickRecord tick;
    SetTickSymbol(tick, "EURUSD");
    tick.Bid = 1.0 + b / 1000.0;
    tick.Ask = tick.Bid + 0.0002;
    tick.Time = last + static_cast<TBarTime>(b) * 97 - 2000;
    container.ApplyTick(tick);
  }
}

void WriteSeeds(TSeedWriter& seeds) {
  for (int p = 0; p < kPeriodCount; p += 3) {
    std::string bars;
    std::uint32_t t = static_cast<std::uint32_t>(kNow) - 20u * 60u * static_cast<std::uint32_t>(kOfferedPeriods[p]);
    for (int i = 0; i < 6; ++i, t += 60u * static_cast<std::uint32_t>(kOfferedPeriods[p])) {
      const double base = 1.10 + i * 0.001;
      bars += SimEncodeHistoryBar({t, base, base - 0.002, base + 0.003, base + 0.001, 12.0 + i}).toStdString();
    }
    seeds.Add("period-" + std::to_string(kOfferedPeriods[p]), std::string(1, static_cast<char>(p)) + bars);
  }
  seeds.Add("own-echo", std::string(1, static_cast<char>(0x80 | 2)) + Echo(kOfferedPeriods[2]));
}
