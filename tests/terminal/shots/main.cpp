// dexaro-shots: the pictures of the README, made from the real windows. It
// runs the simulator in process on a temporary program folder, applies the
// terminal's look, logs in the practice account through the real login
// window, creates the main window as the program entry does, waits for
// quotes, opens the order dialog from an ask cell, shows the first product's
// chart alone and saves what the windows paint. Never shipped.
//
//   dexaro-shots --out DIR             login.png, main-window.png, order-dialog.png, chart.png
//   dexaro-shots --main-window FILE    only the logged-in main window
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include "tests/support/AppDMSimSupport.h"
#include "foundation/ui/DialogRunner.h"
#include "simulator/DistributionWriter.h"
#include "foundation/FileUtil.h"
#include "tests/support/LoggedInFixture.h"
#include "simulator/SimNewsServer.h"
#include "client/UAppDM.h"
#include "client/UClientTrading.h"
#include "records/UCustBills.h"
#include "records/UProducts.h"
#include "chart/GP.h"
#include "chart/UKQChartXMng.h"
#include "terminal/UExplorer.h"
#include "terminal/UKQRateGrid.h"
#include "terminal/UOrderNewDlg.h"
#include "terminal/UTerminalEntry.h"
#include "terminal/UloginX.h"

namespace {

constexpr int kShotWidth = 1280;
constexpr int kShotHeight = 720;
constexpr const char* kHost = "127.0.0.1";
// How long the market runs before the main window's picture.
constexpr int kSettleMs = 2500;
constexpr int kMarketStepMs = 150;

struct TShots {
  QString LoginFile;
  QString MainFile;
  QString OrderFile;
  QString ChartFile;
};

bool Save(QWidget& widget, const QString& file) {
  if (file.isEmpty()) return true;
  QCoreApplication::processEvents();
  const bool ok = widget.grab().save(file, "PNG");
  std::fprintf(ok ? stdout : stderr, "dexaro-shots: %s %s\n", ok ? "wrote" : "cannot write", qPrintable(file));
  return ok;
}

// The login window: the practice account, the agreement, the login button.
int DriveLogin(TfrmLoginX& login, const TShots& shots, bool& ok) {
  login.show();
  login.cmbtype->setCurrentIndex(kAccountPractice);
  login.cmbUser->setEditText(QString::fromLatin1(kSimPracticeCustId));
  login.edtPwd->setText(QString::fromLatin1(kSimPracticePassword));
  if (login.chbConfirm->isVisibleTo(&login)) login.chbConfirm->setChecked(true);
  ok = Save(login, shots.LoginFile) && ok;
  login.BitBtn4->click();
  WaitFor([&] { return !login.isVisible() || !login.Busy(); }, 30000);
  return login.result();
}

// A few positions and a pending order, so the grids have something to show.
void PlaceSampleOrders(TAppDM& dm) {
  PlaceTestOrder(dm, "EURUSD", false, 2);
  PlaceTestOrder(dm, "XAUUSD", true, 1);
  PlaceTestOrder(dm, "USDJPY", false, 1);
  std::shared_ptr<TProductItem> gbp;
  if (dm.Products().FindBySymbol("GBPUSD", gbp)) PlaceTestOrder(dm, "GBPUSD", false, 1, gbp->Ask - 0.0050);
}

// The first product's chart, opened at start, in the chart-only layout once
// its history is drawn.
bool SaveChart(TfrmExplorer& window, const QString& file) {
  auto* charts = window.pnChart->findChild<TKQChartXMng*>();
  auto* chartOnly = window.findChild<QAction*>(QStringLiteral("actChart_Qihuan"));
  if (!charts || !chartOnly) {
    std::fputs("dexaro-shots: the main window has no chart area\n", stderr);
    return false;
  }
  const bool drawn = WaitFor(
      [&] {
        TfrmStockChart* chart = charts->ActiveChart();
        return chart && chart->Loaded() && chart->Chart().BarCount() > 0;
      },
      30000);
  if (!drawn) {
    std::fputs("dexaro-shots: the chart's history did not arrive\n", stderr);
    return false;
  }
  chartOnly->trigger();
  WaitFor([] { return false; }, kSettleMs);
  const bool ok = Save(*window.pnChart, file);
  chartOnly->trigger();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TTerminalApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder of the README's pictures."),
                               QStringLiteral("dir"));
  const QCommandLineOption mainOnly(QStringLiteral("main-window"),
                                    QStringLiteral("Save only the logged-in main window to <file>."),
                                    QStringLiteral("file"));
  parser.addHelpOption();
  parser.addOptions({out, mainOnly});
  parser.process(app);
  TShots shots;
  if (parser.isSet(mainOnly)) {
    shots.MainFile = parser.value(mainOnly);
  } else if (parser.isSet(out)) {
    const QDir dir(parser.value(out));
    QDir().mkpath(dir.path());
    shots.LoginFile = dir.filePath(QStringLiteral("login.png"));
    shots.MainFile = dir.filePath(QStringLiteral("main-window.png"));
    shots.OrderFile = dir.filePath(QStringLiteral("order-dialog.png"));
    shots.ChartFile = dir.filePath(QStringLiteral("chart.png"));
  } else {
    std::fputs(qPrintable(parser.helpText()), stderr);
    return 2;
  }

  // The program folder and the servers.
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  SetAppDirForTests(folder.path().toStdString());
  // The indicator library shipped beside the programs, so charts draw their
  // moving average.
  QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Chart.ind")),
              QDir(folder.path()).filePath(QStringLiteral("Chart.ind")));
  appdmtest::SimHosts hosts;
  if (!hosts.Start({kHost})) {
    std::fputs("dexaro-shots: the simulator cannot listen\n", stderr);
    return 1;
  }
  SimNewsServer news(hosts.Market);
  if (!news.Start(QString::fromLatin1(kHost), 0)) return 1;
  TSimEndpoints ep = hosts.Endpoints(kHost);
  ep.NewsPort = news.Port();
  std::string err;
  if (!WriteSimulatorDistribution(folder.path().toStdString(), ep, &err)) {
    std::fprintf(stderr, "dexaro-shots: %s\n", err.c_str());
    return 1;
  }
  hosts.Market.Start(kMarketStepMs);

  PrepareTerminalApplication(app, false);
  bool ok = true;
  SetDialogDriverForTests([&](QDialog& dialog) {
    if (auto* login = dynamic_cast<TfrmLoginX*>(&dialog)) return DriveLogin(*login, shots, ok);
    dialog.show();
    if (auto* order = dynamic_cast<TfrmOrderNewDlg*>(&dialog)) {
      WaitFor([] { return false; }, 1200);  // its prices arrive with the ticks
      ok = Save(*order, shots.OrderFile) && ok;
    }
    return static_cast<int>(QDialog::Rejected);
  });

  TTerminalHooks hooks;
  hooks.MainWindowShown = [](TfrmExplorer& window) {
    window.showNormal();
    window.resize(kShotWidth, kShotHeight);
  };
  hooks.Loop = [&]() -> int {
    auto* window = qobject_cast<TfrmExplorer*>(MainWindowTarget());
    if (!window) return 1;
    TAppDM& dm = window->AppDM();
    PlaceSampleOrders(dm);
    const bool quoted = WaitFor(
        [&] {
          for (int r = 0; r < window->gridTick->DataRowCount(); ++r)
            if (window->gridTick->GetDataCell(TKQRateGrid::kColBid, r).empty()) return false;
          return window->Started() && window->gridTick->DataRowCount() > 0;
        },
        30000);
    if (!quoted) {
      std::fputs("dexaro-shots: no quotes arrived\n", stderr);
      return 1;
    }
    WaitFor([] { return false; }, kSettleMs);
    if (!shots.OrderFile.isEmpty()) {
      const int row = window->gridTick->FindSymbolRow("EURUSD");
      window->gridTick->selectRow(row);
      window->gridTick->DataCellDblClick(row, TKQRateGrid::kColAsk);
    }
    if (!Save(*window, shots.MainFile)) return 1;
    return shots.ChartFile.isEmpty() || SaveChart(*window, shots.ChartFile) ? 0 : 1;
  };
  const int rc = RunTerminalSession(hooks);
  SetDialogDriverForTests({});
  hosts.Market.Stop();
  SetAppDirForTests({});
  return rc == 0 && ok ? 0 : 1;
}
