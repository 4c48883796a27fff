// dexaro-sim: the local server that tests and demo runs talk to. It listens
// on the dealing, quote and tick-centre ports: one market of random-walk
// prices feeds the dealing book, the quote stream and the chart history.
#include "simulator/DistributionWriter.h"
#include "simulator/SimAccounts.h"
#include "simulator/SimDealing.h"
#include "simulator/SimOptions.h"
#include "simulator/SimMarket.h"
#include "simulator/SimNewsServer.h"
#include "simulator/SimQuoteFeed.h"
#include "simulator/SimServer.h"
#include "simulator/SimTickCentre.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SimOptions options;
  QString message;
  bool help = false;
  if (!ParseSimOptions(QCoreApplication::arguments(), options, message, help)) {
    std::fprintf(stderr, "dexaro-sim: %s\n", qPrintable(message));
    return 2;
  }
  if (help) {
    std::fputs(qPrintable(message), stdout);
    return 0;
  }
  if (!options.WriteDistributionDir.isEmpty()) {
    TSimEndpoints ep;
    ep.Host = options.Host.toStdString();
    ep.TradePort = options.TradePort;
    ep.TickPort = options.QuotePort;
    ep.DataPort = options.HistoryPort;
    ep.UpdatePort = options.UpdatePort;
    ep.NewsPort = options.NewsPort;
    std::string error;
    if (!WriteSimulatorDistribution(options.WriteDistributionDir.toStdString(), ep, &error)) {
      std::fprintf(stderr, "dexaro-sim: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  // The market outlives the server, whose handlers reach it.
  SimMarket market;
  SimServer server;
  server.SetRecording(false);
  SimQuoteFeed quotes(server, market, kSimQuoteEndpoint);
  SimTickCentreOptions history;
  history.MarketIntervalMs = options.TickIntervalMs;  // the generated history follows the live walk's pace
  SimTickCentre tickCentre(server, market, kSimHistoryEndpoint, history);
  SimDealing dealing(server, market, kSimTradeEndpoint);
  server.SetConnectionHandler([&](SimServer&, int connection, int endpoint, bool up) {
    if (endpoint == kSimQuoteEndpoint) quotes.HandleConnection(connection, up);
    if (endpoint == kSimTradeEndpoint) dealing.HandleConnection(connection, up);
  });
  server.SetHandler([&](SimServer&, const SimFrame& f) {
    if (f.Endpoint == kSimHistoryEndpoint) tickCentre.HandleFrame(f);
    if (f.Endpoint == kSimTradeEndpoint) dealing.HandleFrame(f);
  });
  if (!server.Start(SimEndpointsFor(options))) {
    std::fprintf(stderr, "dexaro-sim: cannot listen on the requested ports\n");
    return 1;
  }
  SimNewsServer newsServer(market);
  if (options.News && !newsServer.Start(options.Host, options.NewsPort)) {
    std::fprintf(stderr, "dexaro-sim: cannot listen on the news port\n");
    server.Stop();
    return 1;
  }
  // The first line names every port, so a script that asked for free ports
  // (0) learns which ones it got.
  std::printf("dexaro-sim: dealing %s:%u, quotes %s:%u, tick centre %s:%u", qPrintable(options.Host),
              unsigned(server.Port(kSimTradeEndpoint)), qPrintable(options.Host), unsigned(server.Port(kSimQuoteEndpoint)),
              qPrintable(options.Host), unsigned(server.Port(kSimHistoryEndpoint)));
  if (options.News) std::printf(", news %s:%u", qPrintable(options.Host), unsigned(newsServer.Port()));
  std::printf("\n");
  std::printf("dexaro-sim: practice account %s (password %s), live account %s (password %s)\n",
              kSimPracticeCustId, kSimPracticePassword, kSimLiveCustId, kSimLivePassword);
  std::fflush(stdout);
  market.Start(options.TickIntervalMs);
  const int rc = app.exec();
  market.Stop();
  server.Stop();  // before the feed and the tick centre go: its handlers call them
  return rc;
}
