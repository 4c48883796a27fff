// The command line of dexaro-sim. Every option is declared and read here, so
// a feature of the simulator adds its options in one place.
#pragma once

#include "simulator/SimMarket.h"

#include <QString>
#include <QStringList>

#include <vector>

struct SimEndpoint;

// Default ports: the dealing and quote ports the terminal uses by default;
// the tick centre gets a port of its own, so that the three can run side by
// side on one host.
inline constexpr quint16 kSimDefaultTradePort = 4791;
inline constexpr quint16 kSimDefaultQuotePort = 4792;
inline constexpr quint16 kSimDefaultHistoryPort = 4793;
// The range of the quote rate the command line accepts.
inline constexpr int kSimMinTickIntervalMs = 10;
inline constexpr int kSimMaxTickIntervalMs = 60000;

struct SimOptions {
  QString Host = QStringLiteral("127.0.0.1");
  quint16 TradePort = kSimDefaultTradePort;
  quint16 QuotePort = kSimDefaultQuotePort;
  quint16 HistoryPort = kSimDefaultHistoryPort;
  // Payloads are compressed, as the terminal's connections expect.
  bool Compress = true;
  // When set: write the distribution file and "CntConfig.ini" of a demo run
  // into this folder, every host pointing at this server, then exit.
  QString WriteDistributionDir;
  // The FTP update server the written distribution file names (on Host);
  // 0 when none runs.
  quint16 UpdatePort = 0;
  // The news server: off unless --news-port is given (0 picks a free port).
  // With --write-distribution the port named is written as the terminal's
  // news server address.
  bool News = false;
  quint16 NewsPort = 0;
  // Milliseconds between two steps of the market (one quote frame each).
  int TickIntervalMs = kSimMarketDefaultIntervalMs;
};

// The endpoints of the program, in this order.
inline constexpr int kSimTradeEndpoint = 0;
inline constexpr int kSimQuoteEndpoint = 1;
inline constexpr int kSimHistoryEndpoint = 2;

// Reads the arguments (the program name first, as main receives them). False
// with a message for the user on a bad option or value; Help is set for
// --help, with the usage text in Message.
bool ParseSimOptions(const QStringList& args, SimOptions& options, QString& message, bool& help);

// The endpoints the options name, indexed by the constants above.
std::vector<SimEndpoint> SimEndpointsFor(const SimOptions& options);
