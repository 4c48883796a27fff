#include "SimQuoteFeed.h"

#include "SimFraming.h"
#include "SimServer.h"

QByteArray SimEncodeTick(const SimQuote& Quote) {
  QByteArray out;
  out.reserve(kSimTickSize);
  QByteArray symbol = QByteArray::fromStdString(Quote.Symbol).left(8);
  symbol.append(8 - symbol.size(), '\0');
  out.append(symbol);
  SimPutLE(out, Quote.Bid);
  SimPutLE(out, Quote.Ask);
  SimPutLE(out, Quote.High);
  SimPutLE(out, Quote.Low);
  SimPutLE(out, Quote.Time);
  SimPutLE(out, Quote.Direction);
  return out;
}

QByteArray SimTickBody(const std::vector<SimQuote>& Quotes) {
  QByteArray body;
  body.reserve(static_cast<qsizetype>(Quotes.size()) * kSimTickSize);
  for (const SimQuote& q : Quotes) body.append(SimEncodeTick(q));
  return body;
}

SimQuoteFeed::SimQuoteFeed(SimServer& Server, SimMarket& Market, int Endpoint)
    : m_Server(Server), m_Market(Market), m_Endpoint(Endpoint) {
  m_Subscription = m_Market.Subscribe([this](const std::vector<SimQuote>& quotes) {
    if (m_Streaming) SendTicks(quotes);
  });
}

SimQuoteFeed::~SimQuoteFeed() { m_Market.Unsubscribe(m_Subscription); }

void SimQuoteFeed::HandleConnection(int Connection, bool Connected) {
  if (!Connected) return;
  const std::vector<SimQuote> quotes = m_Market.Quotes();
  if (quotes.empty()) return;
  m_Server.Send(Connection, SimQuotePayload(kSimTickMsgId, SimTickBody(quotes)));
  ++m_Frames;
}

void SimQuoteFeed::SendTicks(const std::vector<SimQuote>& Quotes) {
  if (Quotes.empty()) return;
  m_Server.Push(m_Endpoint, SimQuotePayload(kSimTickMsgId, SimTickBody(Quotes)));
  ++m_Frames;
}

void SimQuoteFeed::InjectTicks(const std::vector<SimQuote>& Quotes) { SendTicks(Quotes); }

void SimQuoteFeed::InjectMessage(std::uint16_t MsgId, const QByteArray& Body) {
  m_Server.Push(m_Endpoint, SimQuotePayload(MsgId, Body));
}

void SimQuoteFeed::InjectRaw(const QByteArray& Bytes) {
  for (int connection : m_Server.Connections(m_Endpoint)) m_Server.SendRaw(connection, Bytes);
}
