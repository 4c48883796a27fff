// The quote board under a stream of ticks: a shown board of 30 products at
// the main window's size applies 1 000 ticks (round robin, alternating
// directions), then the event loop runs until the view has repainted.
//
// Beside it, in the same run, a minimal table: a model of five QString
// columns in a plain QTableView of the same size, doing the same work per
// tick (the row from a QHash, QString::number for bid and ask, dataChanged
// for the row) and the same event processing. Read the figures as the ratio
// of the pair; the target is at most 1.5.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHash>
#include <QTableView>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "records/UProducts.h"
#include "terminal/UKQRateGrid.h"

namespace {

constexpr int kProducts = 30;
constexpr int kTicks = 1000;
constexpr int kWidth = 394;
constexpr int kHeight = 600;

std::string SymbolOf(int i) { return "SYM" + std::to_string(i); }

// The ticks of one run: round robin over the products, directions alternating.
const std::vector<TTickRecord>& Ticks() {
  static const std::vector<TTickRecord> ticks = [] {
    std::vector<TTickRecord> out;
    for (int i = 0; i < kTicks; ++i) {
      TTickRecord t;
      SetTickSymbol(t, SymbolOf(i % kProducts));
      t.Bid = 1.1 + (i % 97) * 0.0001;
      t.Ask = t.Bid + 0.0002;
      t.Direction = static_cast<std::int8_t>(i % 2 == 0 ? 1 : -1);
      out.push_back(t);
    }
    return out;
  }();
  return ticks;
}

// Counts the paints of a widget, so a run can wait for the repaint.
class PaintCounter : public QObject {
 public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// Runs the event loop until the viewport has painted (at most a few rounds).
void ProcessUntilRepainted(PaintCounter& counter) {
  const int before = counter.Paints;
  for (int i = 0; i < 100 && counter.Paints == before; ++i) QApplication::processEvents();
}

void BM_QuoteBoard(benchmark::State& state) {
  TProducts products;
  for (int i = 0; i < kProducts; ++i) {
    auto p = products.Add();
    p->Symbol = SymbolOf(i);
    p->sName = "Product " + std::to_string(i);
    p->Seq = i;
    p->State = 1;
    p->Digit = 4;
  }
  TKQRateGrid board;
  board.ApplyTerminalScheme();
  board.SetProducts(&products);
  board.SetTitles();
  board.resize(kWidth, kHeight);
  board.show();
  PaintCounter counter;
  board.viewport()->installEventFilter(&counter);
  ProcessUntilRepainted(counter);
  for (auto _ : state) {
    for (const TTickRecord& t : Ticks()) board.UpdateTick(t);
    ProcessUntilRepainted(counter);
  }
}
BENCHMARK(BM_QuoteBoard)->Unit(benchmark::kMicrosecond);

// The baseline: five text columns and nothing else.
class PlainModel : public QAbstractTableModel {
 public:
  PlainModel() {
    for (int i = 0; i < kProducts; ++i) {
      const QString symbol = QString::fromStdString(SymbolOf(i));
      m_Row.insert(symbol, i);
      m_Cells.push_back({QString(), symbol, QString(), QString(), QString()});
    }
  }
  int rowCount(const QModelIndex& = QModelIndex()) const override { return kProducts; }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 5; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return m_Cells[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  }
  void Apply(const TTickRecord& t) {
    const auto it = m_Row.constFind(QString::fromLatin1(TickSymbol(t)));
    if (it == m_Row.constEnd()) return;
    auto& row = m_Cells[static_cast<std::size_t>(*it)];
    row[2] = QString::number(t.Bid, 'f', 4);
    row[3] = QString::number(t.Ask, 'f', 4);
    emit dataChanged(index(*it, 0), index(*it, 3));
  }

 private:
  QHash<QString, int> m_Row;
  std::vector<std::vector<QString>> m_Cells;
};

void BM_PlainTableBaseline(benchmark::State& state) {
  PlainModel model;
  QTableView view;
  view.setModel(&model);
  view.resize(kWidth, kHeight);
  view.show();
  PaintCounter counter;
  view.viewport()->installEventFilter(&counter);
  ProcessUntilRepainted(counter);
  for (auto _ : state) {
    for (const TTickRecord& t : Ticks()) model.Apply(t);
    ProcessUntilRepainted(counter);
  }
}
BENCHMARK(BM_PlainTableBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RunRatioBenchmarks(argc, argv, "BM_QuoteBoard", "BM_PlainTableBaseline", 1.5);
}
