// The built-in functions of the formula language and the registry of the 113
// names every engine knows.
//
// Notation of the comments: n is the engine's bar count (InputBarCount),
// bars i = 0 .. n-1 with 0 the oldest, X[i] the value of a series argument,
// N a period (a scalar argument truncated toward zero). Every function writes
// every bar of its result, so a result never keeps values of an earlier run.
#include "chart/formula/gongsi.h"

#include "foundation/GbkText.h"

#include "chart/formula/FormulaSyntax.h"
#include "chart/formula/FormulaTexts.h"
#include "foundation/NumberUtils.h"
#include "foundation/SafeFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <deque>
#include <numbers>
#include <vector>

using namespace formula_syntax;

namespace {

using TValues = std::vector<double>;

constexpr double kDegree = std::numbers::pi / 180.0;

// ---------------------------------------------------------------------------
// Arguments

// A series argument; a missing one leaves "<argument>未定义!" in LastError.
const Tbian* SeriesArgument(TGS& engine, const std::string& text) {
  const Tbian* series = engine.GetSeries(text);
  if (!series) engine.LastError = text + formula_text::Undefined();
  return series;
}

// A scalar argument; a missing one leaves "<argument>未定义!" in LastError.
bool ScalarArgument(TGS& engine, const std::string& text, double& value) {
  if (engine.GetScalar(text, value)) return true;
  engine.LastError = text + formula_text::Undefined();
  return false;
}

// The value text of a made constant: every digit of the value, so a price
// keeps all its decimals and the constant reads back exactly.
std::string FormatConstant(double value) { return FormatNumberText(value); }

// ---------------------------------------------------------------------------
// Results

// The value of a series at a bar; 0 past its count.
double Value(const Tbian& series, std::int64_t bar) { return bar < series.Length() ? series.At(bar) : 0.0; }

// Where a function writes its result of n values: straight into the target
// series when no argument is that series, else into the engine's work
// buffer, copied over by Finish. The function writes every one of the n
// values. Finish also turns values that are not finite into 0. Made before
// the arguments' values are read: making the target may move the storage of
// an argument that is the target.
class TResult {
 public:
  TResult(TGS& engine, const std::string& target, int count, int n, std::initializer_list<const Tbian*> arguments)
      : m_N(std::max(0, n)) {
    m_Series = engine.NewSeries(target, count);
    m_Series->Reserve(m_N);
    const bool aliased = std::find(arguments.begin(), arguments.end(), m_Series) != arguments.end();
    m_Values = aliased ? engine.ResultBuffer(m_N).data() : m_Series->Values().data();
  }
  double* Values() { return m_Values; }
  void Finish() {
    double* to = m_Series->Values().data();
    for (int i = 0; i < m_N; ++i) to[i] = std::isfinite(m_Values[i]) ? m_Values[i] : 0.0;
  }

 private:
  Tbian* m_Series = nullptr;
  double* m_Values = nullptr;
  int m_N = 0;
};

// The values of a series argument for bars 0 .. n-1 as a plain array (0 past
// the series' count), and its count.
struct TSeriesView {
  const double* X = nullptr;
  int Length = 0;
};

TSeriesView View(const Tbian& series, int n, std::vector<double>& padding) {
  const int length = series.Length();
  if (length >= n) return {series.Values().data(), length};
  padding.assign(static_cast<std::size_t>(std::max(0, n)), 0.0);
  for (int i = 0; i < length; ++i) padding[static_cast<std::size_t>(i)] = series.At(i);
  return {padding.data(), length};
}

// ---------------------------------------------------------------------------
// Periodic family: f(X, N) over the series X.

// A kernel writes all n values of its result.
using TPeriodKernel = void (*)(const TSeriesView& x, double period, int n, double* out);

// EMA and EXPMA: R[0] = X[0]; R[i] = (2 X[i] + (p-1) R[i-1]) / (p+1) with
// p = i while i < N, else N (periods below 1 count as 1).
void KernelEma(const TSeriesView& v, double period, int n, double* out) {
  const double* x = v.X;
  if (n < 1) return;
  const int periodN = std::max(1, SaturateToInt32(period));
  out[0] = x[0];
  int i = 1;
  for (; i < n && i < periodN; ++i) out[i] = (2 * x[i] + (i - 1) * out[i - 1]) / (i + 1);
  // The same recurrence with the period fixed: a multiply-add per bar.
  const double a = 2.0 / (periodN + 1.0);
  const double b = (periodN - 1.0) / (periodN + 1.0);
  for (; i < n; ++i) out[i] = a * x[i] + b * out[i - 1];
}

// Runs over the windows of WMA: the last N values (all so far while fewer
// exist; N <= 0: from bar 0), giving for each bar the window length m, the
// plain sum and the sum weighted 1 (oldest) .. m (newest).
template <class F>
void ForEachWeightedWindow(const double* x, int periodN, int n, F&& visit) {
  double sum = 0;
  double weighted = 0;
  for (int i = 0; i < n; ++i) {
    const double v = x[i];
    int m = 0;
    if (periodN <= 0 || i < periodN) {
      weighted += (i + 1.0) * v;
      sum += v;
      m = i + 1;
    } else {
      weighted = weighted - sum + periodN * v;
      sum = sum - x[i - periodN] + v;
      m = periodN;
    }
    visit(i, m, sum, weighted);
  }
}

double WeightedMean(int m, double weighted) { return weighted / (m * (m + 1.0) / 2.0); }

void KernelWma(const TSeriesView& x, double period, int n, double* out) {
  ForEachWeightedWindow(x.X, SaturateToInt32(period), n,
                        [&](int i, int m, double, double weighted) { out[i] = WeightedMean(m, weighted); });
}

// FORECAST: the least-squares line through the window, read at the current
// bar: 3 WMA - 2 MA.
void KernelForecast(const TSeriesView& x, double period, int n, double* out) {
  ForEachWeightedWindow(x.X, SaturateToInt32(period), n, [&](int i, int m, double sum, double weighted) {
    out[i] = 3 * WeightedMean(m, weighted) - 2 * sum / m;
  });
}

// SLOPE: the slope per bar of the least-squares line through the window,
// 6 (WMA - MA) / (m - 1); 0 for a window of one value.
void KernelSlope(const TSeriesView& x, double period, int n, double* out) {
  ForEachWeightedWindow(x.X, SaturateToInt32(period), n, [&](int i, int m, double sum, double weighted) {
    out[i] = m > 1 ? 6 * (WeightedMean(m, weighted) - sum / m) / (m - 1) : 0.0;
  });
}

// XMA: the centred mean of X[i-a .. i+a] within the bars, h = N div 2 + 1,
// a = N - h (uses later bars).
void KernelXma(const TSeriesView& x, double period, int n, double* out) {
  const std::int64_t periodN = SaturateToInt32(period);
  const std::int64_t a = std::max<std::int64_t>(0, periodN - (periodN / 2 + 1));
  std::vector<double> prefix(static_cast<std::size_t>(n) + 1, 0.0);
  for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + x.X[i];
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t lo = std::max<std::int64_t>(0, i - a);
    const std::int64_t hi = std::min<std::int64_t>(n - 1, i + a);
    out[i] = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1);
  }
}

// DMA(X, A): R[0] = X[0], R[i] = A X[i] + (1 - A) R[i-1]; A is not truncated.
void KernelDma(const TSeriesView& x, double a, int n, double* out) {
  for (int i = 0; i < n; ++i) out[i] = i == 0 ? x.X[0] : a * x.X[i] + (1 - a) * out[i - 1];
}

// REF: X[i-N], X[0] while i < N. A negative N reads later bars where they
// exist; past the last value of X it gives 0.
void KernelRef(const TSeriesView& x, double period, int n, double* out) {
  const std::int64_t periodN = SaturateToInt32(period);
  const std::int64_t length = std::min(x.Length, n);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t j = i - periodN;
    out[i] = j < 0 ? x.X[0] : (j < length ? x.X[j] : 0.0);
  }
}

// SUM: the sum of the last N values (fewer at the start); N <= 0 from bar 0.
void KernelSum(const TSeriesView& x, double period, int n, double* out) {
  const int periodN = SaturateToInt32(period);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += x.X[i];
    if (periodN > 0 && i >= periodN) sum -= x.X[i - periodN];
    out[i] = sum;
  }
}

// MA: the mean of the last N values, of all values so far while fewer than N
// bars exist (N <= 0: from bar 0), kept as a running sum.
void KernelMa(const TSeriesView& x, double period, int n, double* out) {
  KernelSum(x, period, n, out);
  const int periodN = SaturateToInt32(period);
  for (int i = 0; i < n; ++i) out[i] /= periodN > 0 ? std::min(i + 1, periodN) : i + 1;
}

// COUNT: how many of the last N values (fewer at the start; N <= 0 from bar
// 0) are above 0.
void KernelCount(const TSeriesView& x, double period, int n, double* out) {
  const int periodN = SaturateToInt32(period);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (x.X[i] > 0) ++count;
    if (periodN > 0 && i >= periodN && x.X[i - periodN] > 0) --count;
    out[i] = count;
  }
}

// Windows up to this length are scanned whole by HHV and LLV.
constexpr int kShortWindow = 32;

// HHV, LLV, HHVBARS, LLVBARS over the last N bars including the current one
// (fewer at the start; N < 0 from bar 0). The value is the highest (lowest)
// of the window; the BARS forms give the bars from its first occurrence to
// the current bar. N = 0 keeps its long-standing meaning: HHV and LLV give
// X[i], HHVBARS and LLVBARS look back to bar 0.
template <bool Highest, bool Bars>
void KernelExtreme(const TSeriesView& v, double period, int n, double* out) {
  const double* x = v.X;
  const int periodN = SaturateToInt32(period);
  if (periodN == 0 && !Bars) {
    std::copy_n(x, std::max(0, n), out);
    return;
  }
  if (n < 1) return;
  if (!Bars && periodN > 0 && periodN <= kShortWindow) {
    // A short window is quickest scanned whole.
    for (int i = 0; i < n; ++i) {
      const int from = std::max(0, i - periodN + 1);
      double best = x[from];
      for (int k = from + 1; k <= i; ++k) best = Highest ? std::max(best, x[k]) : std::min(best, x[k]);
      out[i] = best;
    }
    return;
  }
  // Candidates of the window, oldest first, their values strictly falling
  // (rising): the front is the first highest (lowest) of the window.
  const auto queue = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(n));
  int head = 0;
  int tail = 0;
  for (int i = 0; i < n; ++i) {
    const double value = x[i];
    while (tail > head && (Highest ? x[queue[tail - 1]] < value : x[queue[tail - 1]] > value)) --tail;
    queue[tail++] = i;
    if (periodN > 0)
      while (queue[head] <= i - periodN) ++head;
    out[i] = Bars ? static_cast<double>(i - queue[head]) : x[queue[head]];
  }
}

// SUMBARS(X, A): walking back from bar i and adding X, i - j at the first bar
// j where the sum exceeds A; i when it never does.
//
// The walk is what defines the result (its sums in this order), so it is
// kept; it is only skipped for a bar where no walk can exceed A: the sum of
// the positive values up to the bar, plus a bound on the rounding of any
// walk's sum, stays below A. Without that a threshold never reached would
// cost a walk over every earlier bar at every bar.
void KernelSumBars(const TSeriesView& x, double a, int n, double* out) {
  constexpr double kUnitRoundoff = std::numeric_limits<double>::epsilon() / 2;
  double positives = 0;  // sum of the positive values up to bar i
  double magnitude = 0;  // sum of the absolute values up to bar i
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    out[i] = i;
    if (x.X[i] > 0) positives += x.X[i];
    magnitude += std::fabs(x.X[i]);
    const double rounding = 4.0 * (i + 1) * kUnitRoundoff * magnitude;
    if (positives + rounding < a) continue;  // false for NaN: then the walk decides
    for (int j = i; j >= 0; --j) {
      sum += x.X[j];
      if (sum > a) {
        out[i] = i - j;
        break;
      }
    }
  }
}

// BACKSET: where X is 1, the current bar and the N-1 bars before it become 1
// (N = 0: the current bar alone); all other bars 0.
void KernelBackSet(const TSeriesView& x, double period, int n, double* out) {
  std::fill_n(out, std::max(0, n), 0.0);
  int periodN = SaturateToInt32(period);
  if (periodN < 0) return;
  if (periodN == 0) periodN = 1;
  int remaining = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (x.X[i] == 1) remaining = std::max(remaining, periodN);
    if (remaining > 0) {
      out[i] = 1;
      --remaining;
    }
  }
}

// FILTER: a bar with X > 0 gives 1, and the N bars after it give 0 whatever
// X holds there; all other bars 0.
void KernelFilter(const TSeriesView& x, double period, int n, double* out) {
  std::fill_n(out, std::max(0, n), 0.0);
  const std::int64_t periodN = std::max(0, SaturateToInt32(period));
  for (std::int64_t i = 0; i < n;) {
    if (x.X[i] > 0) {
      out[i] = 1;
      i += periodN + 1;
    } else {
      ++i;
    }
  }
}

// Window statistics over the N values X[i-N+1 .. i]: m the mean, d the
// deviations. The bars before the first full window take its value; with
// fewer than N bars (or N < 1) every bar is 0.
enum class TStatistic { Var, VarP, Std, StdP, DevSq, AveDev };

template <TStatistic S>
void KernelStatistic(const TSeriesView& v, double period, int n, double* out) {
  const double* x = v.X;
  const int periodN = SaturateToInt32(period);
  if (periodN < 1 || n < periodN) {
    std::fill_n(out, std::max(0, n), 0.0);
    return;
  }
  for (int i = periodN - 1; i < n; ++i) {
    const double* window = x + (i - periodN + 1);
    double mean = 0;
    for (int k = 0; k < periodN; ++k) mean += window[k];
    mean /= periodN;
    double sum = 0;  // of the squared or, for AVEDEV, the absolute deviations
    for (int k = 0; k < periodN; ++k) {
      const double d = window[k] - mean;
      sum += S == TStatistic::AveDev ? std::fabs(d) : d * d;
    }
    double r = 0;
    switch (S) {
      case TStatistic::Var: r = periodN > 1 ? sum / (periodN - 1) : 0.0; break;
      case TStatistic::VarP: r = sum / periodN; break;
      case TStatistic::Std: r = periodN > 1 ? std::sqrt(sum / (periodN - 1)) : 0.0; break;
      case TStatistic::StdP: r = std::sqrt(sum / periodN); break;
      case TStatistic::DevSq: r = sum; break;
      case TStatistic::AveDev: r = sum / periodN; break;
    }
    out[i] = r;
  }
  std::fill(out, out + (periodN - 1), out[periodN - 1]);
}

// Handler of f(X, N): X a series, N a scalar; the result has X's count.
template <TPeriodKernel Kernel>
bool PeriodFunction(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const Tbian* x = SeriesArgument(engine, args[0]);
  if (!x) return false;
  double period = 0;
  if (!ScalarArgument(engine, args[1], period)) return false;
  const int n = engine.InputBarCount();
  TResult result(engine, target, x->Length(), n, {x});
  std::vector<double> padding;
  Kernel(View(*x, n, padding), period, n, result.Values());
  result.Finish();
  return true;
}

// SMA(X, N, M): R[0] = X[0] / N, R[i] = (M X[i] + (N - M) R[i-1]) / N; N and
// M truncated, N below 1 counts as 1.
bool FunctionSma(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const Tbian* series = engine.GetSeries(args[0]);
  if (!series) return false;
  double nValue = 0;
  double mValue = 0;
  if (!engine.GetScalar(args[1], nValue)) {
    engine.LastError = args[1] + formula_text::NotDefined();
    return false;
  }
  if (!engine.GetScalar(args[2], mValue)) {
    engine.LastError = args[2] + formula_text::NotDefined();
    return false;
  }
  const double periodN = std::max(1, SaturateToInt32(nValue));
  const double weightM = SaturateToInt32(mValue);
  const int n = engine.InputBarCount();
  TResult result(engine, target, series->Length(), n, {series});
  std::vector<double> padding;
  const double* x = View(*series, n, padding).X;
  double* out = result.Values();
  // The recurrence as a multiply-add per bar.
  const double a = weightM / periodN;
  const double b = (periodN - weightM) / periodN;
  for (int i = 0; i < n; ++i) out[i] = i == 0 ? x[0] / periodN : a * x[i] + b * out[i - 1];
  result.Finish();
  return true;
}

// ---------------------------------------------------------------------------
// Unary and binary families: arguments are series or scalars, the result has
// n values.

template <class F>
bool ElementwiseUnary(TGS& engine, const std::string& target, const std::string& argument, F&& f) {
  const TFormulaOperand x = engine.ResolveOperand(argument);
  if (!x.Valid) return false;
  const int n = engine.InputBarCount();
  TResult result(engine, target, n, n, {x.Series});
  double* out = result.Values();
  for (int i = 0; i < n; ++i) out[i] = f(i, x);
  result.Finish();
  return true;
}

using TUnaryMath = double (*)(double);

template <TUnaryMath F>
bool UnaryFunction(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  return ElementwiseUnary(engine, target, args[0], [](int i, const TFormulaOperand& x) { return F(x.At(i)); });
}

double MathNot(double v) { return v == 0 ? 1.0 : 0.0; }
double MathSgn(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }
double MathAbs(double v) { return std::fabs(v); }
double MathSqrt(double v) { return v >= 0 ? std::sqrt(v) : 0.0; }
double MathExp(double v) { return std::exp(v); }
double MathReverse(double v) { return -v; }
double MathLn(double v) { return v > 0 ? std::log(v) : 0.0; }
double MathLog(double v) { return v > 0 ? std::log10(v) : 0.0; }
// Angles are in degrees, both ways.
double MathSin(double v) { return std::sin(v * kDegree); }
double MathCos(double v) { return std::cos(v * kDegree); }
double MathTan(double v) { return std::tan(v * kDegree); }
double MathAsin(double v) { return v >= -1 && v <= 1 ? std::asin(v) / kDegree : 0.0; }
double MathAcos(double v) { return v >= -1 && v <= 1 ? std::acos(v) / kDegree : 0.0; }
double MathAtan(double v) { return std::atan(v) / kDegree; }
double ToInt32(double v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, -2147483648.0, 2147483647.0);
}
double MathFloor(double v) { return ToInt32(std::floor(v)); }
double MathCeiling(double v) { return ToInt32(std::ceil(v)); }
double MathIntPart(double v) { return std::trunc(v); }

// BARSCOUNT: i + 1.
bool FunctionBarsCount(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  return ElementwiseUnary(engine, target, args[0], [](int i, const TFormulaOperand&) { return i + 1.0; });
}

// BARSLAST: bars back to the latest earlier bar with X > 0 (the current bar
// not included); 0 when there is none.
bool FunctionBarsLast(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  int last = -1;
  return ElementwiseUnary(engine, target, args[0], [&](int i, const TFormulaOperand& x) {
    const double r = last < 0 ? 0.0 : static_cast<double>(i - last);
    if (x.At(i) > 0) last = i;
    return r;
  });
}

// BARSSINCE: bars since the first bar with X > 0, the current one included;
// 0 when there is none.
bool FunctionBarsSince(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  int first = -1;
  return ElementwiseUnary(engine, target, args[0], [&](int i, const TFormulaOperand& x) {
    if (first < 0 && x.At(i) > 0) first = i;
    return first < 0 ? 0.0 : static_cast<double>(i - first);
  });
}

template <class F>
bool ElementwiseBinary(TGS& engine, const std::string& target, const TFormulaArgs& args, F&& f) {
  const TFormulaOperand a = engine.ResolveOperand(args[0]);
  const TFormulaOperand b = engine.ResolveOperand(args[1]);
  if (!a.Valid || !b.Valid) return false;
  const int n = engine.InputBarCount();
  TResult result(engine, target, n, n, {a.Series, b.Series});
  double* out = result.Values();
  for (int i = 0; i < n; ++i) out[i] = f(i, a, b);
  result.Finish();
  return true;
}

using TBinaryMath = double (*)(double, double);

template <TBinaryMath F>
bool BinaryFunction(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  return ElementwiseBinary(engine, target, args,
                           [](int i, const TFormulaOperand& a, const TFormulaOperand& b) { return F(a.At(i), b.At(i)); });
}

double MathPow(double a, double b) { return std::pow(a, b); }
double MathMax(double a, double b) { return a > b ? a : b; }
double MathMin(double a, double b) { return a > b ? b : a; }
// MOD: remainder of the truncated values, with the sign of the dividend; 0
// for a zero divisor.
double MathMod(double a, double b) {
  const std::int64_t x = SaturateToInt64(a);
  const std::int64_t y = SaturateToInt64(b);
  if (y == 0 || y == -1) return 0.0;
  return static_cast<double>(x % y);
}

// CROSS: 1 where A crosses above B (A[i-1] < B[i-1] and A[i] > B[i]); 0 at
// bar 0.
bool FunctionCross(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  return ElementwiseBinary(engine, target, args, [](int i, const TFormulaOperand& a, const TFormulaOperand& b) {
    return i > 0 && a.At(i - 1) < b.At(i - 1) && a.At(i) > b.At(i) ? 1.0 : 0.0;
  });
}

// ---------------------------------------------------------------------------
// Counters and conditions

// BARSLASTCOUNT: consecutive bars up to i where X is not 0.
bool FunctionBarsLastCount(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const Tbian* x = SeriesArgument(engine, args[0]);
  if (!x) return false;
  const int n = engine.InputBarCount();
  TValues out(static_cast<std::size_t>(n), 0.0);
  double run = 0;
  for (int i = 0; i < n; ++i) out[i] = run = Value(*x, i) != 0 ? run + 1 : 0;
  engine.StoreResult(target, x->Length(), out);
  return true;
}

// EXIST(X, N): 1 when X was above 0 at least once in the last N bars (fewer
// at the start). N below 1 fails.
bool FunctionExist(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const Tbian* x = SeriesArgument(engine, args[0]);
  if (!x) return false;
  double period = 0;
  if (!ScalarArgument(engine, args[1], period)) return false;
  const int periodN = SaturateToInt32(period);
  if (periodN < 1) {
    engine.LastError = formula_text::ExistPeriod();
    return false;
  }
  const int n = engine.InputBarCount();
  TValues out(static_cast<std::size_t>(n), 0.0);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (Value(*x, i) > 0) ++count;
    if (i >= periodN && Value(*x, i - periodN) > 0) --count;
    out[i] = count > 0 ? 1.0 : 0.0;
  }
  engine.StoreResult(target, x->Length(), out);
  return true;
}

// EVERY(X, N): 1 when X was not 0 at each of the last N bars; 0 with fewer
// bars or N below 1.
void KernelEvery(const TSeriesView& x, double period, int n, double* out) {
  const int periodN = SaturateToInt32(period);
  int run = 0;
  for (int i = 0; i < n; ++i) {
    run = x.X[i] != 0 ? run + 1 : 0;
    out[i] = periodN >= 1 && run >= periodN ? 1.0 : 0.0;
  }
}

// UPNDAY (DOWNNDAY): 1 when X rose (fell) bar on bar at least N times in a row
// up to bar i; bar 0 is 0.
template <bool Up>
void KernelRun(const TSeriesView& x, double period, int n, double* out) {
  const int periodN = SaturateToInt32(period);
  if (n > 0) out[0] = 0;
  int run = 0;
  for (int i = 1; i < n; ++i) {
    const bool moved = Up ? x.X[i] > x.X[i - 1] : x.X[i] < x.X[i - 1];
    run = moved ? run + 1 : 0;
    out[i] = run >= periodN ? 1.0 : 0.0;
  }
}

// LAST(X, A, B): 1 when X was not 0 at every bar from A bars ago to B bars
// ago (A = 0: from bar 0); 0 when those bars do not all exist, for B < 0 and
// for A below B.
bool FunctionLast(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const Tbian* x = SeriesArgument(engine, args[0]);
  if (!x) return false;
  double aValue = 0;
  double bValue = 0;
  if (!ScalarArgument(engine, args[1], aValue) || !ScalarArgument(engine, args[2], bValue)) return false;
  const std::int64_t backA = SaturateToInt32(aValue);
  const std::int64_t backB = SaturateToInt32(bValue);
  const int n = engine.InputBarCount();
  TValues out(static_cast<std::size_t>(n), 0.0);
  if (backB >= 0 && (backA == 0 || backA >= backB)) {
    std::vector<int> ones(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) ones[i + 1] = ones[i] + (Value(*x, i) != 0 ? 1 : 0);
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t lo = backA == 0 ? 0 : i - backA;
      const std::int64_t hi = i - backB;
      if (lo < 0 || hi < lo) continue;
      out[i] = ones[hi + 1] - ones[lo] == hi - lo + 1 ? 1.0 : 0.0;
    }
  }
  engine.StoreResult(target, x->Length(), out);
  return true;
}

// NDAY(X, Y, N): 1 when X > Y at each of the last N bars; 0 with fewer bars.
// A negative N looks ahead: X > Y at the current bar and the -N-1 bars after
// it, where those bars exist. N = 0 gives 0.
bool FunctionNDay(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const Tbian* x = SeriesArgument(engine, args[0]);
  if (!x) return false;
  const Tbian* y = SeriesArgument(engine, args[1]);
  if (!y) return false;
  double period = 0;
  if (!ScalarArgument(engine, args[2], period)) return false;
  const std::int64_t periodN = SaturateToInt32(period);
  const int n = engine.InputBarCount();
  TValues out(static_cast<std::size_t>(n), 0.0);
  if (periodN > 0) {
    std::int64_t run = 0;
    for (int i = 0; i < n; ++i) {
      run = Value(*x, i) > Value(*y, i) ? run + 1 : 0;
      out[i] = run >= periodN ? 1.0 : 0.0;
    }
  } else if (periodN < 0) {
    const int last = std::min({n, x->Length(), y->Length()});
    std::int64_t run = 0;  // bars from i on where X > Y
    for (int i = last - 1; i >= 0; --i) {
      run = Value(*x, i) > Value(*y, i) ? run + 1 : 0;
      out[i] = run >= -periodN ? 1.0 : 0.0;
    }
  }
  engine.StoreResult(target, x->Length(), out);
  return true;
}

// BETWEEN(A, B, C): 1 when A lies strictly between B and C.
bool FunctionBetween(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const TFormulaOperand a = engine.ResolveOperand(args[0]);
  const TFormulaOperand b = engine.ResolveOperand(args[1]);
  const TFormulaOperand c = engine.ResolveOperand(args[2]);
  if (!a.Valid || !b.Valid || !c.Valid) return false;
  const int n = engine.InputBarCount();
  TValues out(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const double va = a.At(i), vb = b.At(i), vc = c.At(i);
    out[i] = (vb < va && va < vc) || (vc < va && va < vb) ? 1.0 : 0.0;
  }
  engine.StoreResult(target, n, out);
  return true;
}

// ---------------------------------------------------------------------------
// Constant makers

// CONST(X): the value of X at the last bar.
bool FunctionConst(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const Tbian* x = SeriesArgument(engine, args[0]);
  if (!x) return false;
  const int last = engine.InputBarCount() - 1;
  engine.SetConstant(target, FormatConstant(last < x->Length() ? x->At(last) : 0.0));
  return true;
}

// REFDATE(X, D): X at the first bar dated D + 19000000 (no constant when no
// bar has that date).
bool FunctionRefDate(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const Tbian* dates = engine.FindSeries("date");
  if (!dates) {
    engine.LastError = formula_text::RefDateNoDate();
    return false;
  }
  const Tbian* x = SeriesArgument(engine, args[0]);
  if (!x) return false;
  double d = 0;
  if (!ScalarArgument(engine, args[1], d)) return false;
  const int n = std::min({engine.InputBarCount(), dates->Length(), x->Length()});
  for (int i = 0; i < n; ++i) {
    if (dates->At(i) == d + 19000000) {
      engine.SetConstant(target, FormatConstant(x->At(i)));
      break;
    }
  }
  return true;
}

// RGB(R, G, B): the colour text "COLOR" + BBGGRR, each part 0 to 255.
bool FunctionRgb(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  int parts[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    double v = 0;
    if (!ScalarArgument(engine, args[k], v)) return false;
    parts[k] = std::clamp(SaturateToInt32(v), 0, 255);
  }
  engine.SetConstant(target, SafeFormat("COLOR%02X%02X%02X", {parts[2], parts[1], parts[0]}));
  return true;
}

template <bool Finance>
bool FunctionChartValue(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  double v = 0;
  if (!engine.GetScalar(args[0], v)) return false;
  const int index = SaturateToInt32(v);
  if (index < 1 || index > 64) return false;
  const TChartValueArray* values = Finance ? engine.FinanceData : engine.DynaData;
  engine.SetConstant(target, FormatConstant(values ? (*values)[static_cast<std::size_t>(index)] : 0.0));
  return true;
}

// ---------------------------------------------------------------------------
// IF, INPUT, draw commands, RANGE and the names not supported

// IF(cond, a, b): a where the series cond is not 0, else b.
bool FunctionIf(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  const Tbian* condition = engine.GetSeries(args[0]);
  if (!condition) return false;
  const TFormulaOperand a = engine.ResolveOperand(args[1]);
  const TFormulaOperand b = engine.ResolveOperand(args[2]);
  if (!a.Valid || !b.Valid) return false;
  const int n = engine.InputBarCount();
  TValues out(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) out[i] = Value(*condition, i) != 0 ? a.At(i) : b.At(i);
  engine.StoreResult(target, n, out);
  return true;
}

// INPUT(min, max, default, value): the target becomes a constant of the value.
bool FunctionInput(TGS& engine, std::string& target, std::string&, TFormulaArgs& args) {
  engine.SetConstant(target, args[3]);
  return true;
}

// A draw command leaves "name=arg1,arg2,..." in the draw list.
bool FunctionDraw(TGS& engine, std::string&, std::string& name, TFormulaArgs& args) {
  std::string entry = name + "=" + args[0];
  for (std::size_t k = 1; k < args.size(); ++k)
    if (!args[k].empty()) entry += "," + args[k];
  engine.DrawList.push_back(std::move(entry));
  return true;
}

bool FunctionRange(TGS&, std::string&, std::string&, TFormulaArgs&) { return true; }

bool FunctionNotSupported(TGS& engine, std::string&, std::string& name, TFormulaArgs&) {
  engine.LastError = formula_text::UnsupportedOpen() + GbkLowerCase(name) + formula_text::UnsupportedClose();
  return false;
}

struct TBuiltin {
  std::string_view Name;
  FormulaHandler Handler;
};

// In registration order.
const TBuiltin kBuiltins[] = {
    // special targets
    {"drawk", nullptr}, {"techname", nullptr}, {"techtitle", nullptr},
    // scalars
    {"IndexA", nullptr}, {"IndexADV", nullptr}, {"IndexDEC", nullptr}, {"IndexC", nullptr},
    {"IndexH", nullptr}, {"IndexL", nullptr}, {"IndexO", nullptr}, {"IndexV", nullptr},
    {"capital", nullptr}, {"totalcapital", nullptr}, {"advance", nullptr}, {"decline", nullptr},
    // input series
    {"h", nullptr}, {"l", nullptr}, {"o", nullptr}, {"c", nullptr}, {"v", nullptr}, {"high", nullptr},
    {"low", nullptr}, {"open", nullptr}, {"close", nullptr}, {"vol", nullptr}, {"amount", nullptr},
    // derived series
    {"year", nullptr}, {"month", nullptr}, {"day", nullptr}, {"week", nullptr}, {"hour", nullptr},
    {"minute", nullptr}, {"fromopen", nullptr},
    // counters, conditions, constant makers
    {"barslastcount", FunctionBarsLastCount}, {"rgb", FunctionRgb}, {"exist", FunctionExist},
    {"downnday", PeriodFunction<KernelRun<false>>}, {"upnday", PeriodFunction<KernelRun<true>>},
    {"nday", FunctionNDay}, {"every", PeriodFunction<KernelEvery>}, {"const", FunctionConst},
    {"refdate", FunctionRefDate}, {"finance", FunctionChartValue<true>}, {"dynainfo", FunctionChartValue<false>},
    // periodic family, SMA, IF
    {"ema", PeriodFunction<KernelEma>}, {"wma", PeriodFunction<KernelWma>}, {"xma", PeriodFunction<KernelXma>},
    {"expma", PeriodFunction<KernelEma>}, {"hhv", PeriodFunction<KernelExtreme<true, false>>},
    {"llv", PeriodFunction<KernelExtreme<false, false>>}, {"ma", PeriodFunction<KernelMa>}, {"sma", FunctionSma},
    {"dma", PeriodFunction<KernelDma>}, {"ref", PeriodFunction<KernelRef>}, {"if", FunctionIf},
    // window statistics
    {"var", PeriodFunction<KernelStatistic<TStatistic::Var>>},
    {"varp", PeriodFunction<KernelStatistic<TStatistic::VarP>>},
    {"std", PeriodFunction<KernelStatistic<TStatistic::Std>>},
    {"stdp", PeriodFunction<KernelStatistic<TStatistic::StdP>>},
    {"devsq", PeriodFunction<KernelStatistic<TStatistic::DevSq>>},
    {"avedev", PeriodFunction<KernelStatistic<TStatistic::AveDev>>},
    // binary family (SUM is periodic)
    {"max", BinaryFunction<MathMax>}, {"min", BinaryFunction<MathMin>}, {"sum", PeriodFunction<KernelSum>},
    {"pow", BinaryFunction<MathPow>}, {"mod", BinaryFunction<MathMod>}, {"cross", FunctionCross},
    // unary family
    {"sin", UnaryFunction<MathSin>}, {"abs", UnaryFunction<MathAbs>}, {"cos", UnaryFunction<MathCos>},
    {"sqrt", UnaryFunction<MathSqrt>}, {"log", UnaryFunction<MathLog>}, {"tan", UnaryFunction<MathTan>},
    {"exp", UnaryFunction<MathExp>}, {"reverse", UnaryFunction<MathReverse>}, {"acos", UnaryFunction<MathAcos>},
    {"sgn", UnaryFunction<MathSgn>}, {"ln", UnaryFunction<MathLn>}, {"not", UnaryFunction<MathNot>},
    {"atan", UnaryFunction<MathAtan>}, {"asin", UnaryFunction<MathAsin>},
    // draw commands
    {"ployline", FunctionDraw}, {"stickline", FunctionDraw}, {"drawkline", FunctionDraw},
    {"drawicon", FunctionDraw}, {"drawtext", FunctionDraw}, {"partline", FunctionDraw},
    {"colorstick", FunctionDraw}, {"volstick", FunctionDraw}, {"twr", FunctionDraw}, {"btx", FunctionDraw},
    // more periodic and unary functions, conditions, INPUT
    {"backset", PeriodFunction<KernelBackSet>}, {"barscount", FunctionBarsCount}, {"barslast", FunctionBarsLast},
    {"barssince", FunctionBarsSince}, {"count", PeriodFunction<KernelCount>},
    {"hhvbars", PeriodFunction<KernelExtreme<true, true>>}, {"llvbars", PeriodFunction<KernelExtreme<false, true>>},
    {"filter", PeriodFunction<KernelFilter>}, {"sumbars", PeriodFunction<KernelSumBars>},
    {"range", FunctionRange}, {"ceiling", UnaryFunction<MathCeiling>}, {"floor", UnaryFunction<MathFloor>},
    {"intpart", UnaryFunction<MathIntPart>}, {"between", FunctionBetween}, {"last", FunctionLast},
    {"input", FunctionInput}, {"forecast", PeriodFunction<KernelForecast>}, {"slope", PeriodFunction<KernelSlope>},
    // not supported
    {"winner", FunctionNotSupported}, {"cost", FunctionNotSupported}, {"peak", FunctionNotSupported},
    {"trough", FunctionNotSupported},
};

static_assert(std::size(kBuiltins) == 113);

}  // namespace

void RegisterBuiltinFunctions(TFunclist& registry) {
  for (const TBuiltin& builtin : kBuiltins) registry.RegisterFunction(builtin.Name, builtin.Handler);
}
