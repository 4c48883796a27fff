// dexaro-sim: the local server that tests and demo runs talk to. It listens
// on the dealing, quote and tick-centre ports; until their logic is in place
// each frame it receives is sent back unchanged.
#include "DistributionWriter.h"
#include "SimOptions.h"
#include "SimServer.h"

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
    std::string error;
    if (!WriteSimulatorDistribution(options.WriteDistributionDir.toStdString(), ep, &error)) {
      std::fprintf(stderr, "dexaro-sim: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  SimServer server;
  server.SetRecording(false);
  server.SetHandler([](SimServer& s, const SimFrame& f) { s.Send(f.Connection, f.Payload); });
  if (!server.Start(SimEndpointsFor(options))) {
    std::fprintf(stderr, "dexaro-sim: cannot listen on the requested ports\n");
    return 1;
  }
  std::printf("dexaro-sim: dealing %s:%u, quotes %s:%u, tick centre %s:%u\n", qPrintable(options.Host),
              unsigned(server.Port(kSimTradeEndpoint)), qPrintable(options.Host), unsigned(server.Port(kSimQuoteEndpoint)),
              qPrintable(options.Host), unsigned(server.Port(kSimHistoryEndpoint)));
  std::fflush(stdout);
  return app.exec();
}
