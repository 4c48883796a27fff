// The engine's data model: series store, name resolution, constants and
// lifecycle.
#include "chart/formula/gongsi.h"

#include "foundation/GbkText.h"

#include "chart/formula/FormulaSyntax.h"
#include "chart/formula/FormulaTexts.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/NumberUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace formula_syntax;

namespace {

// NaN and infinity become 0 on their way into a series, so one bad value cannot spread through the
// bar arithmetic that reads it later.
double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Days since 1970-01-01 of a date yyyymmdd; false for no valid calendar date.
bool DateNumberToDays(std::int64_t d, std::int64_t& days) {
  // Splits the digits: 20240315 gives y 2024, m 315 / 100 = 3 and dd 15. A negative number fails
  // the year test below, which also bounds y before the cast to int.
  const std::int64_t y = d / 10000;
  const std::int64_t m = (d % 10000) / 100;
  const std::int64_t dd = d % 100;
  if (y < 1 || y > 9999) return false;
  TDateTime date = 0;
  if (!EncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(dd), date)) return false;
  days = static_cast<std::int64_t>(date - kUnixDateDelta);
  return true;
}

}  // namespace

TGS::TGS(TGS* parent) {
  if (parent) {
    // The child holds the same list object, so a bar appended through one engine is seen by the
    // others. The data pointers below are copied once: a pointer set on the parent later does not
    // reach this engine.
    m_Input = parent->m_Input;
    FinanceData = parent->FinanceData;
    DynaData = parent->DynaData;
    IndexData = parent->IndexData;
    OnShowMessage = parent->OnShowMessage;
    m_SharesParentSeries = true;
  } else {
    m_Input = std::make_shared<TSeriesList>();
  }
  // Set before the registration so that a message raised during it has a way out. The lambda holds
  // this and looks up OnShowMessage when called, so a notifier given later is used too; in a root
  // engine none is set yet here.
  Registry.OnShowMessage = [this](const std::string& text) { ShowEngineError(text); };
  RegisterBuiltinFunctions(Registry);
}

TGS::~TGS() = default;

void TGS::ClearResults() {
  DrawList.clear();
  // m_Derived holds bare pointers to series in m_Computed, so both are emptied together. Constants
  // are left alone here; ResetProgram clears them itself.
  m_Derived.clear();
  m_Computed.clear();
  m_ParkedShadows.clear();
  DrawBars = -1;
  TechName.clear();
  TechTitle.clear();
  StkName.clear();
  StkLabel.clear();
  Week.clear();
  m_ReportedRunError.clear();
}

void TGS::ResetProgram() {
  ClearResults();
  Constants.clear();
  SourceLines.clear();
  Instructions.clear();
}

void TGS::ClearEngine() {
  // The list is emptied in place, not replaced: the engines of the family hold the same object and
  // must all see it empty. Computed series of the other engines are not touched.
  m_Input->clear();
  ClearResults();
}

int TGS::InputBarCount() const { return m_Input->empty() ? 0 : m_Input->front()->Length(); }

Tbian* TGS::FindInputSeries(std::string_view lowerName) const {
  for (const auto& s : *m_Input)
    if (s->Name == lowerName) return s.get();
  return nullptr;
}

Tbian* TGS::FindComputedSeries(std::string_view lowerName) const {
  for (const auto& s : m_Computed)
    if (s->Name == lowerName) return s.get();
  return nullptr;
}

Tbian* TGS::SetSeriesData(std::string_view name, std::span<const double> values) {
  const std::string lower = GbkLowerCase(name);
  const auto n = static_cast<std::int64_t>(values.size());
  Tbian* series = FindInputSeries(lower);
  if (!series) {
    if (n > kSeriesCapacity) {
      LastError = formula_text::SeriesOverflow();
      return nullptr;
    }
    auto created = std::make_unique<Tbian>(lower, static_cast<int>(n));
    std::transform(values.begin(), values.end(), created->Values().begin(), FiniteOrZero);
    series = created.get();
    m_Input->push_back(std::move(created));
    return series;
  }
  const int count = series->Length();
  // count + n is a 64-bit sum, so a huge batch cannot wrap round. A refused batch changes nothing
  // but still returns the existing series, so a caller learns of the refusal from LastError, not
  // from a null pointer.
  if (n >= kSeriesRefuseCount || count + n > kSeriesCapacity) {
    LastError = formula_text::SeriesOverflow();
    return series;
  }
  // Storage grows before the values are written, and Count follows last. With 100 values held and
  // 5 given, the new ones land at 100 to 104 and Count becomes 105.
  series->Reserve(count + static_cast<int>(n));
  std::transform(values.begin(), values.end(), series->Values().begin() + count, FiniteOrZero);
  series->Count = count + static_cast<int>(n);
  return series;
}

void TGS::PutSeriesValue(std::string_view name, bool append, double value) {
  const std::string lower = GbkLowerCase(name);
  Tbian* series = FindInputSeries(lower);
  if (!series) {
    m_Input->push_back(std::make_unique<Tbian>(lower, 0));
    series = m_Input->back().get();
  }
  const int count = series->Length();
  if (count >= kSeriesRefuseCount) {
    LastError = formula_text::SeriesOverflow();
    return;
  }
  if (append || count == 0) {
    series->Reserve(count + 1);
    series->Values()[static_cast<std::size_t>(count)] = FiniteOrZero(value);
    series->Count = count + 1;
  } else {
    series->Reserve(count);
    series->Values()[static_cast<std::size_t>(count - 1)] = FiniteOrZero(value);
  }
}

Tbian* TGS::FindSeries(std::string_view name) const {
  const std::string lower = GbkLowerCase(name);
  if (Tbian* s = FindComputedSeries(lower)) return s;
  return FindInputSeries(lower);
}

Tbian* TGS::GetSeries(std::string_view name) {
  const std::string lower = GbkLowerCase(name);
  if (Tbian* s = FindSeries(lower)) {
    // A derived series may lag behind its source, so it is brought up to date at the moment it is
    // asked for; nothing tells it when bars arrive.
    for (TDerivedSeries& derived : m_Derived)
      if (derived.Series == s) RefreshDerived(derived);
    return s;
  }
  const std::string_view full = FullPriceName(lower);
  if (full != lower)
    if (Tbian* s = FindSeries(full)) return s;
  // Data with closing prices alone still serves formulas that read high, low or open: they get the
  // close of the same bar.
  if (full == "high" || full == "low" || full == "open")
    if (Tbian* s = FindSeries("close")) return s;
  return DeriveDateSeries(lower);
}

bool TGS::DerivedKindOf(std::string_view name, TDerivedKind& kind) {
  if (name == "datetoday") kind = TDerivedKind::DateToDay;
  else if (name == "year") kind = TDerivedKind::Year;
  else if (name == "month") kind = TDerivedKind::Month;
  else if (name == "day") kind = TDerivedKind::Day;
  else if (name == "week") kind = TDerivedKind::Week;
  else if (name == "hour") kind = TDerivedKind::Hour;
  else if (name == "minute") kind = TDerivedKind::Minute;
  else if (name == "fromopen") kind = TDerivedKind::FromOpen;
  else return false;
  return true;
}

Tbian* TGS::DeriveDateSeries(const std::string& name) {
  TDerivedKind kind;
  if (!DerivedKindOf(name, kind)) return nullptr;
  const bool fromTime = kind == TDerivedKind::Hour || kind == TDerivedKind::Minute || kind == TDerivedKind::FromOpen;
  // Without its source no empty series is made; the null result lets GetScalar go on to constants
  // and numbers.
  if (!FindSeries(fromTime ? "time" : "date")) return nullptr;

  m_Computed.push_back(std::make_unique<Tbian>(name, 0));
  // The bare pointer stays good while m_Computed grows, since the vector moves its unique_ptr
  // elements and not the series they own.
  m_Derived.push_back({m_Computed.back().get(), kind});
  RefreshDerived(m_Derived.back());
  return m_Derived.back().Series;
}

void TGS::RefreshDerived(TDerivedSeries& derived) {
  const bool fromTime = derived.Kind == TDerivedKind::Hour || derived.Kind == TDerivedKind::Minute ||
                        derived.Kind == TDerivedKind::FromOpen;
  // FindSeries and not GetSeries: it does no derivation, so this cannot call itself again. A date
  // series computed by the program comes before the fed one.
  const Tbian* source = FindSeries(fromTime ? "time" : "date");
  Tbian& out = *derived.Series;
  const int n = source ? source->Length() : 0;
  // Bars are appended, and the last one replaced while it is live: derive
  // again from the last bar derived before.
  const int from = std::max(0, std::min(out.Length(), n) - 1);
  out.Reserve(n);
  out.Count = n;

  std::int64_t base = 0;
  DateNumberToDays(19901219, base);
  auto values = out.Values();
  // With 100 bars derived before and 103 in the source, from is 99 and bars 99 to 102 are worked
  // out.
  for (int i = from; i < n; ++i) {
    const std::int64_t v = SaturateToInt64(source->At(i));
    std::int64_t r = 0;
    std::int64_t days = 0;
    switch (derived.Kind) {
      case TDerivedKind::DateToDay: r = DateNumberToDays(v, days) ? days - base : 0; break;
      case TDerivedKind::Year: r = v / 10000; break;
      case TDerivedKind::Month: r = (v % 10000) / 100; break;
      case TDerivedKind::Day: r = v % 100; break;
      // The added 7 keeps the remainder from going negative before 1970: day -1, a Wednesday,
      // gives (-1 + 7 + 4) % 7 + 1 = 4.
      case TDerivedKind::Week:
        // 1 for Sunday to 7 for Saturday; 1970-01-01 was a Thursday (5).
        r = DateNumberToDays(v, days) ? ((days % 7 + 7 + 4) % 7) + 1 : 0;
        break;
      case TDerivedKind::Hour: r = v / 100; break;
      case TDerivedKind::Minute: r = v % 100; break;
      // Reads v as hhmm and counts minutes from 9:30: 945 gives 9 * 60 + 45 - 570 = 15, and 1300
      // gives 210, with no pause taken out. Earlier times come out negative.
      case TDerivedKind::FromOpen: r = (v / 100) * 60 + v % 100 - 570; break;
    }
    values[static_cast<std::size_t>(i)] = static_cast<double>(r);
  }
}

Tbian* TGS::NewSeries(std::string_view name, int n) {
  n = std::clamp(n, 0, kSeriesCapacity);
  const std::string lower = GbkLowerCase(name);
  const std::string full(FullPriceName(lower));
  Tbian* series = FindComputedSeries(full);
  if (!series && full != lower) series = FindComputedSeries(lower);
  if (!series) {
    // A shadow of the run before takes its place again (its storage is kept).
    const auto parked = std::find_if(m_ParkedShadows.begin(), m_ParkedShadows.end(),
                                     [&full](const std::unique_ptr<Tbian>& s) { return s->Name == full; });
    if (parked != m_ParkedShadows.end()) {
      m_Computed.push_back(std::move(*parked));
      m_ParkedShadows.erase(parked);
      series = m_Computed.back().get();
    }
  }
  if (series) {
    // A derived series given a value of the program's own is no longer derived.
    std::erase_if(m_Derived, [series](const TDerivedSeries& d) { return d.Series == series; });
  } else {
    m_Computed.push_back(std::make_unique<Tbian>(full, 0));
    series = m_Computed.back().get();
  }
  series->Reserve(n);
  series->Count = n;
  return series;
}

void TGS::ParkShadows() {
  const bool haveClose = FindInputSeries("close") != nullptr;
  // i moves on just when the element stays: erasing one shifts the next into the same place.
  for (std::size_t i = 0; i < m_Computed.size();) {
    const std::string& name = m_Computed[i]->Name;
    // Without the computed list the name would resolve to an input series:
    // one of its own name, or "close" for a missing high, low or open.
    const bool shadows =
        FindInputSeries(name) || (haveClose && (name == "high" || name == "low" || name == "open"));
    Tbian* series = m_Computed[i].get();
    if (!shadows) {
      // A date or time series the program assigned (HOUR:=HOUR+8) is derived
      // afresh at every run, so the statement never reads its own result of
      // the run before.
      TDerivedKind kind;
      // NewSeries drops the m_Derived entry of a series the program assigns, so a date or time
      // name without an entry marks an assigned series.
      const bool assignedDerived =
          DerivedKindOf(name, kind) && std::none_of(m_Derived.begin(), m_Derived.end(),
                                                    [series](const TDerivedSeries& d) { return d.Series == series; });
      if (assignedDerived) m_Computed.erase(m_Computed.begin() + static_cast<std::ptrdiff_t>(i));
      else ++i;
      continue;
    }
    // A derived series can be a shadow when an input of its name was fed after the derivation. Its
    // entry goes, so it is no longer refreshed while parked.
    std::erase_if(m_Derived, [series](const TDerivedSeries& d) { return d.Series == series; });
    m_ParkedShadows.push_back(std::move(m_Computed[i]));
    m_Computed.erase(m_Computed.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

bool TGS::GetScalar(std::string_view name, double& value) {
  value = 0;
  const std::string lower = GbkLowerCase(name);
  if (FinanceData) {
    if (lower == "capital") {
      value = (*FinanceData)[7] / 100.0;
      return true;
    }
    if (lower == "totalcapital") {
      value = (*FinanceData)[1] / 100.0;
      return true;
    }
  }
  if (IndexData) {
    if (lower == "advance" || lower == "decline") {
      // A series of that name takes precedence: the result is then false with value 0, and the
      // caller has to read the series bar by bar.
      if (GetSeries(lower)) return false;
      value = lower == "advance" ? IndexData->ADV : IndexData->DEC;
      return true;
    }
    if (lower.starts_with("index")) {
      const std::string_view field = std::string_view(lower).substr(5);
      std::int32_t v = 0;
      if (field == "a") v = IndexData->A;
      else if (field == "adv") v = IndexData->ADV;
      else if (field == "dec") v = IndexData->DEC;
      else if (field == "c") v = IndexData->C;
      else if (field == "h") v = IndexData->H;
      else if (field == "l") v = IndexData->L;
      else if (field == "o") v = IndexData->O;
      else if (field == "v") v = IndexData->V;
      // A field of 0, or an unknown field name, does not count as an answer; the search goes on
      // with series, constants and number text.
      if (v != 0) {
        value = v;
        return true;
      }
    }
  }
  if (const Tbian* s = GetSeries(lower)) {
    value = s->At(0);
    return true;
  }
  std::string text;
  // Without a constant the name itself is tried, which is how "5" is read. A constant's text is
  // parsed as a number and not looked up again as a name.
  if (!FindConstant(lower, text)) text = std::string(name);
  return ParseNumberText(text, value);
}

bool TGS::FindConstant(std::string_view name, std::string& value) const {
  const std::string lower = GbkLowerCase(name);
  for (const std::string& line : Constants) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (GbkLowerCase(std::string_view(line).substr(0, eq)) == lower) {
      value = line.substr(eq + 1);
      return true;
    }
  }
  return false;
}

void TGS::SetConstant(std::string_view name, std::string_view value) {
  const std::string lower = GbkLowerCase(name);
  std::string line = lower + "=" + std::string(value);
  // Replacing in place keeps one line per name. FindConstant returns the first match, so a second
  // line of the same name would go unread.
  for (std::string& existing : Constants) {
    const std::size_t eq = existing.find('=');
    if (eq != std::string::npos && GbkLowerCase(std::string_view(existing).substr(0, eq)) == lower) {
      existing = std::move(line);
      return;
    }
  }
  Constants.push_back(std::move(line));
}

int TGS::ShowEngineError(const std::string& text) {
  if (OnShowMessage) OnShowMessage(text);
  return 0;
}

bool TGS::ApplyPriceAdjust(TQuanStyle mode) {
  QuanStyle = mode;
  return false;
}

void TGS::SetDisplayFlags(bool top, bool bottom, bool left, bool right) {
  ShowTop = top;
  ShowBottom = bottom;
  ShowLeft = left;
  ShowRight = right;
}

TFormulaOperand TGS::ResolveOperand(std::string_view text) {
  TFormulaOperand operand;
  if (text.empty()) return operand;
  if (const Tbian* s = GetSeries(text)) {
    // The operand keeps a bare pointer: it must not outlive the series, which ClearResults or
    // ParkShadows can take away.
    operand.Series = s;
    operand.Valid = true;
    return operand;
  }
  double v = 0;
  if (GetScalar(text, v)) {
    operand.Scalar = v;
    operand.Valid = true;
    return operand;
  }
  // "-x": the negation of a series or scalar x (numbers such as "-5" were
  // read above).
  if (text.size() > 1 && text[0] == '-' && text[1] != '-') {
    // The test above refuses a second minus, so the call goes one level deep at most.
    const TFormulaOperand inner = ResolveOperand(text.substr(1));
    if (inner.Valid) {
      operand = inner;
      // Both are flipped because At uses Sign for a series and Scalar alone for a plain value: for
      // "-x" with x 3, Scalar becomes -3.
      operand.Sign = -inner.Sign;
      operand.Scalar = -inner.Scalar;
    }
  }
  return operand;
}

void TGS::StoreResult(std::string_view target, int count, std::span<const double> values) {
  Tbian* series = NewSeries(target, count);
  const int n = static_cast<int>(std::min<std::size_t>(values.size(), kSeriesCapacity));
  // More values than count may be given; storage is widened for them, while this method leaves
  // Count to NewSeries.
  series->Reserve(n);
  auto out = series->Values();
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = FiniteOrZero(values[static_cast<std::size_t>(i)]);
}

std::span<double> TGS::ResultBuffer(int n) {
  const auto size = static_cast<std::size_t>(std::clamp(n, 0, kSeriesCapacity));
  m_ResultBuffer.assign(size, 0.0);
  return m_ResultBuffer;
}
