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
    : server_(Server), market_(Market), endpoint_(Endpoint) {
  subscription_ = market_.Subscribe([this](const std::vector<SimQuote>& quotes) {
    if (streaming_) SendTicks(quotes);
  });
}

SimQuoteFeed::~SimQuoteFeed() { market_.Unsubscribe(subscription_); }

void SimQuoteFeed::HandleConnection(int Connection, bool Connected) {
  if (!Connected) return;
  const std::vector<SimQuote> quotes = market_.Quotes();
  if (quotes.empty()) return;
  server_.Send(Connection, SimQuotePayload(kSimTickMsgId, SimTickBody(quotes)));
  ++frames_;
}

void SimQuoteFeed::SendTicks(const std::vector<SimQuote>& Quotes) {
  if (Quotes.empty()) return;
  server_.Push(endpoint_, SimQuotePayload(kSimTickMsgId, SimTickBody(Quotes)));
  ++frames_;
}

void SimQuoteFeed::InjectTicks(const std::vector<SimQuote>& Quotes) { SendTicks(Quotes); }

void SimQuoteFeed::InjectMessage(std::uint16_t MsgId, const QByteArray& Body) {
  server_.Push(endpoint_, SimQuotePayload(MsgId, Body));
}

void SimQuoteFeed::InjectRaw(const QByteArray& Bytes) {
  for (int connection : server_.Connections(endpoint_)) server_.SendRaw(connection, Bytes);
}
