/*
 * Turns the argument list into a SimOptions and a SimOptions into the endpoint list. Parsing runs
 * in a fixed order: syntax, help, stray arguments, then the values one by one. Each value
 * overwrites a field only when its option was given, so the defaults the caller's SimOptions holds
 * stand for the rest. Problems are returned as text in the message instead of being printed here,
 * which leaves printing and exiting to the caller.
 */
#include "simulator/SimOptions.h"

#include "simulator/SimServer.h"

#include <QCommandLineParser>

namespace {

// Leaves the port untouched and succeeds when the option is absent, which is how the defaults
// survive. Text that is not a number or is negative fails in toUInt, and the explicit limit
// catches the rest: 65535 passes, 70000 is refused before the cast could cut it to 4464.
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

// On false, the options may already be partly filled in: a bad quote port, for instance, is found
// after the host and the dealing port were stored. Use them only after true with help unset.
bool ParseSimOptions(const QStringList& args, SimOptions& options, QString& message, bool& help) {
  help = false;
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Local dealing, quote and tick-centre server for tests and demo runs."));
  const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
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
  const QCommandLineOption update(
      QStringLiteral("update-port"),
      QStringLiteral("FTP update server port (on the host) named by --write-distribution (default none)."),
      QStringLiteral("port"));
  const QCommandLineOption news(
      QStringLiteral("news-port"),
      QStringLiteral("Serve the news feeds over HTTP on this port (0 picks a free one); with --write-distribution, "
                     "the news server written into \"CntConfig.ini\"."),
      QStringLiteral("port"));
  const QCommandLineOption tickInterval(
      QStringLiteral("tick-interval"),
      QStringLiteral("Milliseconds between two quote steps of the market (default %1, %2 to %3).")
          .arg(kSimMarketDefaultIntervalMs)
          .arg(kSimMinTickIntervalMs)
          .arg(kSimMaxTickIntervalMs),
      QStringLiteral("ms"));
  p.addOptions({helpOption, host, trade, quote, history, plain, writeDist, update, news, tickInterval});
  // parse only reports an error, whereas QCommandLineParser::process would print it and end the
  // program.
  if (!p.parse(args)) {
    message = p.errorText();
    return false;
  }
  // Help is answered before the values are looked at, so --help together with a bad port still
  // gives the usage text and returns true.
  if (p.isSet(helpOption)) {
    help = true;
    message = p.helpText();
    return true;
  }
  if (!p.positionalArguments().isEmpty()) {
    message = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().constFirst());
    return false;
  }
  if (p.isSet(host)) options.Host = p.value(host);
  // The checks stop at the first failure, so the message names the first bad port in this order.
  if (!ReadPort(p, trade, options.TradePort, message) || !ReadPort(p, quote, options.QuotePort, message) ||
      !ReadPort(p, history, options.HistoryPort, message) || !ReadPort(p, update, options.UpdatePort, message) ||
      !ReadPort(p, news, options.NewsPort, message))
    return false;
  // Kept as a flag of its own because port 0 is a valid request for a free port and cannot also
  // mean that the option is absent.
  options.News = p.isSet(news);
  if (p.isSet(tickInterval)) {
    bool ok = false;
    const int ms = p.value(tickInterval).toInt(&ok);
    // Both limits are included: 10 and 60000 are accepted, 9 and 60001 are refused.
    if (!ok || ms < kSimMinTickIntervalMs || ms > kSimMaxTickIntervalMs) {
      message = QStringLiteral("invalid value for --tick-interval: %1").arg(p.value(tickInterval));
      return false;
    }
    options.TickIntervalMs = ms;
  }
  if (p.isSet(plain)) options.Compress = false;
  if (p.isSet(writeDist)) options.WriteDistributionDir = p.value(writeDist);
  return true;
}

std::vector<SimEndpoint> SimEndpointsFor(const SimOptions& options) {
  // The size must stay above the highest endpoint constant (2), since the entries are assigned by
  // index. The update and news ports get no entry here.
  std::vector<SimEndpoint> endpoints(3);
  endpoints[kSimTradeEndpoint] = {options.Host, options.TradePort, options.Compress};
  endpoints[kSimQuoteEndpoint] = {options.Host, options.QuotePort, options.Compress};
  endpoints[kSimHistoryEndpoint] = {options.Host, options.HistoryPort, options.Compress};
  return endpoints;
}
