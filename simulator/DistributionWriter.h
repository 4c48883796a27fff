// Writes the files a debug run of the terminal and the updater needs beside
// the development server: a distribution file whose every host points at the
// server, and "CntConfig.ini" with the server's endpoints for the DEBUG switch.
//
// The writer lays out the distribution file the way the programs read it: the
// settings record in the binary record format, then the two title pictures,
// each a signed 32-bit little-endian length and its bytes.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>

class TSoftDistribution;

// Where the development server listens. The quote port and the history
// (tick-centre) port must differ: both servers share one host.
struct TSimEndpoints {
  std::string Host = "127.0.0.1";
  std::int32_t TradePort = 0;   // dealing server
  std::int32_t TickPort = 0;    // quote server
  std::int32_t DataPort = 0;    // tick-centre (chart history) server
  std::int32_t UpdatePort = 0;  // FTP update server; 0 when none runs
  std::int32_t NewsPort = 0;    // news feed (HTTP) server; 0 when none runs
};

// Fills rec with company settings whose five server groups (main and backup
// lines) and tick-centre point at the server. False with a reason (GBK) when
// a port is out of range or the quote and history ports are the same.
bool FillSimulatorDistribution(TSoftDistribution& rec, const TSimEndpoints& ep, std::string* errText = nullptr);

// Writes rec and the two pictures' encoded bytes (in the formats named by
// rec's ImgSoftTitleClassName and ImgCompTitleClassName; empty for none) to
// FileName, replacing it through a temporary file.
bool WriteDistributionFile(const std::string& fileName, const TSoftDistribution& rec, const QByteArray& softTitle,
                           const QByteArray& compTitle, std::string* errText = nullptr);

// Writes "CntConfig.ini" (or updates the file, keeping what else it holds):
// [SvrConfig] with the server's endpoints, [Client] Debug and, when a news
// port is given, NewsServer ("http://host:port").
bool WriteClientConfigFile(const std::string& fileName, const TSimEndpoints& ep, bool debugConfiguration,
                           std::string* errText = nullptr);

// The files of a debug run in Dir: "Distribution.dst" (with two generated
// title pictures) and "CntConfig.ini" (debug configuration off). Creates Dir
// when it is missing. False with a reason (GBK) on any failure.
bool WriteSimulatorDistribution(const std::string& dir, const TSimEndpoints& ep, std::string* errText = nullptr);
