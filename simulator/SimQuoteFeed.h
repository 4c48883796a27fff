// The simulator's quote feed: streams the market's ticks to every connection
// of the quote port, one frame of message 401 per market step, and gives a
// new connection the current quote of every product at once.
//
// A quote frame's payload is the 5-byte head (message id, little-endian, then
// three zero bytes) followed by whole 45-byte tick records; it is compressed
// when the endpoint compresses. For tests the feed can also send single ticks,
// any message with any body, and raw bytes.
#pragma once

#include "simulator/SimMarket.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <vector>

class SimServer;

inline constexpr std::uint16_t kSimTickMsgId = 401;
inline constexpr int kSimTickSize = 45;

// The 45 bytes of one tick, little-endian: symbol (8 bytes, zero padded, cut
// at 8), bid, ask, high, low (doubles), time (4 bytes), direction (1 byte).
// Written field by field, apart from the terminal's record type.
QByteArray SimEncodeTick(const SimQuote& quote);
// The body of a tick message: the ticks back to back.
QByteArray SimTickBody(const std::vector<SimQuote>& quotes);

class SimQuoteFeed {
 public:
  // Streams Market's steps to the connections of Server's Endpoint from now
  // on. Server and Market must outlive the feed.
  SimQuoteFeed(SimServer& server, SimMarket& market, int endpoint);
  ~SimQuoteFeed();
  SimQuoteFeed(const SimQuoteFeed&) = delete;
  SimQuoteFeed& operator=(const SimQuoteFeed&) = delete;

  int Endpoint() const { return m_Endpoint; }

  // To be called from the server's connection handler for connections of
  // the feed's endpoint: a new one gets the current quotes first.
  void HandleConnection(int connection, bool connected);

  // Whether market steps are sent (on at creation); a paused feed still
  // sends what is injected.
  void SetStreaming(bool on) { m_Streaming = on; }
  bool Streaming() const { return m_Streaming; }
  // Tick frames sent so far (steps, snapshots and injected ticks).
  int FramesSent() const { return m_Frames; }

  // Test doubles of a quote server: one frame of these ticks; a frame of any
  // message and body; bytes written exactly as given (no terminator, no
  // compression). Each goes to every connection of the endpoint.
  void InjectTicks(const std::vector<SimQuote>& quotes);
  void InjectMessage(std::uint16_t msgId, const QByteArray& body);
  void InjectRaw(const QByteArray& bytes);

 private:
  void SendTicks(const std::vector<SimQuote>& quotes);

  SimServer& m_Server;
  SimMarket& m_Market;
  const int m_Endpoint;
  int m_Subscription = 0;
  std::atomic<bool> m_Streaming{true};
  std::atomic<int> m_Frames{0};
};
