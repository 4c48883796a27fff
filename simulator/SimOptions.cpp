#include "SimOptions.h"

#include "SimServer.h"

#include <QCommandLineParser>

namespace {

bool ReadPort(const QCommandLineParser& p, const QCommandLineOption& o, quint16& port, QString& message) {
  if (!p.isSet(o)) return true;
  bool ok = false;
  const uint v = p.value(o).toUInt(&ok);
  if (!ok || v > 65535) {
    message = QStringLiteral("invalid port for --%1: %2").arg(o.names().constFirst(), p.value(o));
    return false;
  }
  port = static_cast<quint16>(v);
  return true;
}

}  // namespace

bool ParseSimOptions(const QStringList& Args, SimOptions& Options, QString& Message, bool& Help) {
  Help = false;
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Local dealing, quote and tick-centre server for tests and demo runs."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
  const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                QStringLiteral("address"));
  const QCommandLineOption trade(QStringLiteral("trade-port"),
                                 QStringLiteral("Dealing port (default %1; 0 picks a free one).").arg(kSimDefaultTradePort),
                                 QStringLiteral("port"));
  const QCommandLineOption quote(QStringLiteral("quote-port"),
                                 QStringLiteral("Quote port (default %1).").arg(kSimDefaultQuotePort),
                                 QStringLiteral("port"));
  const QCommandLineOption history(QStringLiteral("history-port"),
                                   QStringLiteral("Tick-centre port (default %1).").arg(kSimDefaultHistoryPort),
                                   QStringLiteral("port"));
  const QCommandLineOption plain(QStringLiteral("plain"), QStringLiteral("Send and expect uncompressed payloads."));
  const QCommandLineOption writeDist(
      QStringLiteral("write-distribution"),
      QStringLiteral("Write \"Distribution.dst\" and \"CntConfig.ini\" pointing at this server into <dir>, then exit."),
      QStringLiteral("dir"));
  p.addOptions({help, host, trade, quote, history, plain, writeDist});
  if (!p.parse(Args)) {
    Message = p.errorText();
    return false;
  }
  if (p.isSet(help)) {
    Help = true;
    Message = p.helpText();
    return true;
  }
  if (!p.positionalArguments().isEmpty()) {
    Message = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().constFirst());
    return false;
  }
  if (p.isSet(host)) Options.Host = p.value(host);
  if (!ReadPort(p, trade, Options.TradePort, Message) || !ReadPort(p, quote, Options.QuotePort, Message) ||
      !ReadPort(p, history, Options.HistoryPort, Message))
    return false;
  if (p.isSet(plain)) Options.Compress = false;
  if (p.isSet(writeDist)) Options.WriteDistributionDir = p.value(writeDist);
  return true;
}

std::vector<SimEndpoint> SimEndpointsFor(const SimOptions& Options) {
  std::vector<SimEndpoint> endpoints(3);
  endpoints[kSimTradeEndpoint] = {Options.Host, Options.TradePort, Options.Compress};
  endpoints[kSimQuoteEndpoint] = {Options.Host, Options.QuotePort, Options.Compress};
  endpoints[kSimHistoryEndpoint] = {Options.Host, Options.HistoryPort, Options.Compress};
  return endpoints;
}
