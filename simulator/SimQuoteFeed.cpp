/*
 * Encodes market quotes as tick frames and hands them to the server. Market steps arrive through a
 * subscription and injected ticks through InjectTicks, and both go out by SendTicks to the whole
 * endpoint, while HandleConnection sends a snapshot to one new connection only.
 */
#include "simulator/SimQuoteFeed.h"

#include "simulator/SimFraming.h"
#include "simulator/SimServer.h"

QByteArray SimEncodeTick(const SimQuote& quote) {
  QByteArray out;
  out.reserve(kSimTickSize);
  QByteArray symbol = QByteArray::fromStdString(quote.Symbol).left(8);
  // Pads after the cut, so the field is exactly 8 bytes: "EURUSD" gets two zeros.
  symbol.append(8 - symbol.size(), '\0');
  out.append(symbol);
  SimPutLE(out, quote.Bid);
  SimPutLE(out, quote.Ask);
  SimPutLE(out, quote.High);
  SimPutLE(out, quote.Low);
  SimPutLE(out, quote.Time);
  SimPutLE(out, quote.Direction);
  return out;
}

QByteArray SimTickBody(const std::vector<SimQuote>& quotes) {
  QByteArray body;
  body.reserve(static_cast<qsizetype>(quotes.size()) * kSimTickSize);
  for (const SimQuote& q : quotes) body.append(SimEncodeTick(q));
  return body;
}

SimQuoteFeed::SimQuoteFeed(SimServer& server, SimMarket& market, int endpoint)
    : m_Server(server), m_Market(market), m_Endpoint(endpoint) {
  m_Subscription = m_Market.Subscribe([this](const std::vector<SimQuote>& quotes) {
    if (m_Streaming) SendTicks(quotes);
  });
}

// The subscribed callback holds this pointer, so it must be gone before the feed is.
SimQuoteFeed::~SimQuoteFeed() { m_Market.Unsubscribe(m_Subscription); }

void SimQuoteFeed::HandleConnection(int connection, bool connected) {
  if (!connected) return;
  const std::vector<SimQuote> quotes = m_Market.Quotes();
  // Without quotes no frame is sent or counted.
  if (quotes.empty()) return;
  m_Server.Send(connection, SimQuotePayload(kSimTickMsgId, SimTickBody(quotes)));
  ++m_Frames;
}

void SimQuoteFeed::SendTicks(const std::vector<SimQuote>& quotes) {
  if (quotes.empty()) return;
  m_Server.Push(m_Endpoint, SimQuotePayload(kSimTickMsgId, SimTickBody(quotes)));
  ++m_Frames;
}

void SimQuoteFeed::InjectTicks(const std::vector<SimQuote>& quotes) { SendTicks(quotes); }

// Leaves the frame count unchanged, since it counts tick frames.
void SimQuoteFeed::InjectMessage(std::uint16_t msgId, const QByteArray& body) {
  m_Server.Push(m_Endpoint, SimQuotePayload(msgId, body));
}

void SimQuoteFeed::InjectRaw(const QByteArray& bytes) {
  for (int connection : m_Server.Connections(m_Endpoint)) m_Server.SendRaw(connection, bytes);
}
