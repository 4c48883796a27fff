// The engine's data model: series store, name resolution, constants and
// lifecycle.
#include "gongsi.h"

#include "FormulaSyntax.h"
#include "FormulaTexts.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace formula_syntax;

namespace {

// A series refuses a batch of this many values, and PutSeriesValue a series
// of this many values.
constexpr int kSeriesRefuseCount = 19999;

double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Days since 1970-01-01 of a date yyyymmdd; false for no valid calendar date.
bool DateNumberToDays(std::int64_t d, std::int64_t& days) {
  const std::int64_t y = d / 10000;
  const std::int64_t m = (d % 10000) / 100;
  const std::int64_t dd = d % 100;
  if (y < 1 || y > 9999 || m < 1 || m > 12 || dd < 1 || dd > 31) return false;
  const std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(y)),
                                        std::chrono::month(static_cast<unsigned>(m)),
                                        std::chrono::day(static_cast<unsigned>(dd))};
  if (!ymd.ok()) return false;
  days = std::chrono::sys_days(ymd).time_since_epoch().count();
  return true;
}

}  // namespace

TGS::TGS(TGS* parent) {
  if (parent) {
    input_ = parent->input_;
    FinanceData = parent->FinanceData;
    DynaData = parent->DynaData;
    IndexData = parent->IndexData;
    OnShowMessage = parent->OnShowMessage;
    sharesParentSeries_ = true;
  } else {
    input_ = std::make_shared<TSeriesList>();
  }
  Registry.OnShowMessage = [this](const std::string& text) { ShowEngineError(text); };
  RegisterBuiltinFunctions(Registry);
}

TGS::~TGS() = default;

void TGS::ClearResults() {
  DrawList.clear();
  computed_.clear();
  DrawBars = -1;
  TechName.clear();
  TechTitle.clear();
  StkName.clear();
  StkLabel.clear();
  Week.clear();
}

void TGS::ResetProgram() {
  ClearResults();
  Constants.clear();
  SourceLines.clear();
  Instructions.clear();
}

void TGS::ClearEngine() {
  input_->clear();
  ClearResults();
}

int TGS::InputBarCount() const { return input_->empty() ? 0 : input_->front()->Length(); }

Tbian* TGS::SetSeriesData(std::string_view name, std::span<const double> values) {
  const std::string lower = FormulaLowerCase(name);
  const auto n = static_cast<std::int64_t>(values.size());
  Tbian* series = FindSeries(lower);
  if (!series) {
    if (n > kSeriesCapacity) {
      LastError = formula_text::SeriesOverflow();
      return nullptr;
    }
    auto created = std::make_unique<Tbian>(lower, static_cast<int>(n));
    std::transform(values.begin(), values.end(), created->Values().begin(), FiniteOrZero);
    series = created.get();
    input_->push_back(std::move(created));
    return series;
  }
  const int count = series->Length();
  if (n >= kSeriesRefuseCount || count + n > kSeriesCapacity) {
    LastError = formula_text::SeriesOverflow();
    return series;
  }
  std::transform(values.begin(), values.end(), series->Values().begin() + count, FiniteOrZero);
  series->Count = count + static_cast<int>(n);
  return series;
}

void TGS::PutSeriesValue(std::string_view name, bool append, double value) {
  const std::string lower = FormulaLowerCase(name);
  Tbian* series = FindSeries(lower);
  if (!series) {
    input_->push_back(std::make_unique<Tbian>(lower, 0));
    series = input_->back().get();
  }
  const int count = series->Length();
  if (count >= kSeriesRefuseCount) {
    LastError = formula_text::SeriesOverflow();
    return;
  }
  if (append || count == 0) {
    series->Values()[static_cast<std::size_t>(count)] = FiniteOrZero(value);
    series->Count = count + 1;
  } else {
    series->Values()[static_cast<std::size_t>(count - 1)] = FiniteOrZero(value);
  }
}

Tbian* TGS::FindSeries(std::string_view name) const {
  const std::string lower = FormulaLowerCase(name);
  for (const auto& s : *input_)
    if (s->Name == lower) return s.get();
  for (const auto& s : computed_)
    if (s->Name == lower) return s.get();
  return nullptr;
}

Tbian* TGS::GetSeries(std::string_view name) {
  const std::string lower = FormulaLowerCase(name);
  if (Tbian* s = FindSeries(lower)) return s;
  const std::string_view full = FullPriceName(lower);
  if (full != lower)
    if (Tbian* s = FindSeries(full)) return s;
  if (full == "high" || full == "low" || full == "open")
    if (Tbian* s = FindSeries("close")) return s;
  return DeriveDateSeries(lower);
}

Tbian* TGS::DeriveDateSeries(const std::string& name) {
  enum class Kind { DateToDay, Year, Month, Day, Week, Hour, Minute, FromOpen };
  Kind kind;
  if (name == "datetoday") kind = Kind::DateToDay;
  else if (name == "year") kind = Kind::Year;
  else if (name == "month") kind = Kind::Month;
  else if (name == "day") kind = Kind::Day;
  else if (name == "week") kind = Kind::Week;
  else if (name == "hour") kind = Kind::Hour;
  else if (name == "minute") kind = Kind::Minute;
  else if (name == "fromopen") kind = Kind::FromOpen;
  else return nullptr;
  const bool fromTime = kind == Kind::Hour || kind == Kind::Minute || kind == Kind::FromOpen;
  const Tbian* source = FindSeries(fromTime ? "time" : "date");
  if (!source) return nullptr;

  std::int64_t base = 0;
  DateNumberToDays(19901219, base);
  auto derived = std::make_unique<Tbian>(name, source->Length());
  auto out = derived->Values();
  for (int i = 0; i < source->Length(); ++i) {
    const std::int64_t v = TruncToInt64(source->At(i));
    std::int64_t r = 0;
    std::int64_t days = 0;
    switch (kind) {
      case Kind::DateToDay: r = DateNumberToDays(v, days) ? days - base : 0; break;
      case Kind::Year: r = v / 10000; break;
      case Kind::Month: r = (v % 10000) / 100; break;
      case Kind::Day: r = v % 100; break;
      case Kind::Week:
        // 1 for Sunday to 7 for Saturday; 1970-01-01 was a Thursday (5).
        r = DateNumberToDays(v, days) ? ((days % 7 + 7 + 4) % 7) + 1 : 0;
        break;
      case Kind::Hour: r = v / 100; break;
      case Kind::Minute: r = v % 100; break;
      case Kind::FromOpen: r = (v / 100) * 60 + v % 100 - 570; break;
    }
    out[static_cast<std::size_t>(i)] = static_cast<double>(r);
  }
  Tbian* result = derived.get();
  computed_.push_back(std::move(derived));
  return result;
}

Tbian* TGS::NewSeries(std::string_view name, int n) {
  n = std::clamp(n, 0, kSeriesCapacity);
  if (Tbian* s = GetSeries(name)) {
    s->Count = n;
    return s;
  }
  computed_.push_back(std::make_unique<Tbian>(FormulaLowerCase(name), n));
  return computed_.back().get();
}

bool TGS::GetScalar(std::string_view name, double& value) {
  value = 0;
  const std::string lower = FormulaLowerCase(name);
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
  if (!FindConstant(lower, text)) text = std::string(name);
  return ParseNumberText(text, value);
}

bool TGS::FindConstant(std::string_view name, std::string& value) const {
  const std::string lower = FormulaLowerCase(name);
  for (const std::string& line : Constants) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (FormulaLowerCase(std::string_view(line).substr(0, eq)) == lower) {
      value = line.substr(eq + 1);
      return true;
    }
  }
  return false;
}

void TGS::SetConstant(std::string_view name, std::string_view value) {
  const std::string lower = FormulaLowerCase(name);
  std::string line = lower + "=" + std::string(value);
  for (std::string& existing : Constants) {
    const std::size_t eq = existing.find('=');
    if (eq != std::string::npos && FormulaLowerCase(std::string_view(existing).substr(0, eq)) == lower) {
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
    const TFormulaOperand inner = ResolveOperand(text.substr(1));
    if (inner.Valid) {
      operand = inner;
      operand.Sign = -inner.Sign;
      operand.Scalar = -inner.Scalar;
    }
  }
  return operand;
}

void TGS::StoreResult(std::string_view target, int count, std::span<const double> values) {
  Tbian* series = NewSeries(target, count);
  const std::size_t n = std::min<std::size_t>(values.size(), kSeriesCapacity);
  auto out = series->Values();
  for (std::size_t i = 0; i < n; ++i) out[i] = FiniteOrZero(values[i]);
}
