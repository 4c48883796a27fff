// The simulator's command line.
#include "simulator/SimOptions.h"
#include "simulator/SimServer.h"

#include <gtest/gtest.h>

// Turns command lines into SimOptions and checks both the values and how failures are reported.
// ParseSimOptions takes the whole argument list, program name first, and answers through its
// return value, a message and a help flag. A refused line returns false with a message, while a
// help request returns true with the flag set and the usage text in the message. Accepted options
// are then followed into SimEndpointsFor, which makes the server's endpoints from them.
TEST(SimOptions, ReadsHostPortsAndRejectsBadValues) {
  struct Case {
    QStringList args;
    bool ok;
    QString host;
    // These fields are compared only when ok is true; rejected rows fill them with placeholders.
    quint16 trade, quote, history;
    bool compress;
  };
  // The rows cover the defaults, both the "--name value" and "--name=value" forms, and the port
  // range: 0 is accepted, while 65536 is one more than 16 bits can hold.
  const Case cases[] = {
      {{"dexaro-sim"}, true, "127.0.0.1", 4791, 4792, 4793, true},
      {{"dexaro-sim", "--host", "127.0.0.2", "--trade-port", "0", "--quote-port", "5000", "--history-port=5001",
        "--plain"},
       true, "127.0.0.2", 0, 5000, 5001, false},
      {{"dexaro-sim", "--trade-port", "65536"}, false, {}, 0, 0, 0, true},
      {{"dexaro-sim", "--quote-port", "x"}, false, {}, 0, 0, 0, true},
      {{"dexaro-sim", "--nonsense"}, false, {}, 0, 0, 0, true},
      {{"dexaro-sim", "stray"}, false, {}, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SimOptions o;
    QString message;
    // Starts as true so that the check below proves the parser clears it, even when it rejects the
    // line.
    bool help = true;
    EXPECT_EQ(ParseSimOptions(c.args, o, message, help), c.ok) << qPrintable(c.args.join(' '));
    EXPECT_FALSE(help);
    if (!c.ok) {
      EXPECT_FALSE(message.isEmpty());
      continue;
    }
    EXPECT_EQ(o.Host, c.host);
    EXPECT_EQ(o.TradePort, c.trade);
    EXPECT_EQ(o.QuotePort, c.quote);
    EXPECT_EQ(o.HistoryPort, c.history);
    EXPECT_EQ(o.Compress, c.compress);
    const auto eps = SimEndpointsFor(o);
    // The size is asserted first because the next lines index the list by endpoint constants.
    ASSERT_EQ(eps.size(), 3u);
    EXPECT_EQ(eps[kSimQuoteEndpoint].Port, c.quote);
    EXPECT_EQ(eps[kSimTradeEndpoint].Compress, c.compress);
  }
  SimOptions o;
  QString message;
  bool help = false;
  EXPECT_TRUE(ParseSimOptions({"dexaro-sim", "--help"}, o, message, help));
  EXPECT_TRUE(help);
  EXPECT_TRUE(message.contains("--trade-port"));
}

TEST(SimOptions, WriteDistributionTakesAFolder) {
  SimOptions o;
  QString message;
  bool help = false;
  ASSERT_TRUE(
      ParseSimOptions({"dexaro-sim", "--write-distribution", "/tmp/demo", "--update-port", "2121"}, o, message, help));
  EXPECT_EQ(o.WriteDistributionDir, "/tmp/demo");
  EXPECT_EQ(o.UpdatePort, 2121);
  // A fresh object shows the defaults: an empty folder and update port 0 when neither option is
  // given.
  SimOptions plain;
  ASSERT_TRUE(ParseSimOptions({"dexaro-sim"}, plain, message, help));
  EXPECT_TRUE(plain.WriteDistributionDir.isEmpty());
  EXPECT_EQ(plain.UpdatePort, 0);
  SimOptions bad;
  EXPECT_FALSE(ParseSimOptions({"dexaro-sim", "--update-port", "70000"}, bad, message, help));
}

// News is a flag apart from the port because 0 is a port that may be asked for: "--news-port 0"
// turns the server on, and leaving the option out keeps it off.
TEST(SimOptions, NewsPortTurnsTheNewsServerOn) {
  QString message;
  bool help = false;
  SimOptions none;
  ASSERT_TRUE(ParseSimOptions({"dexaro-sim"}, none, message, help));
  EXPECT_FALSE(none.News);
  SimOptions any;
  ASSERT_TRUE(ParseSimOptions({"dexaro-sim", "--news-port", "0"}, any, message, help));
  EXPECT_TRUE(any.News);
  EXPECT_EQ(any.NewsPort, 0);
  SimOptions given;
  ASSERT_TRUE(ParseSimOptions({"dexaro-sim", "--news-port", "8081"}, given, message, help));
  EXPECT_EQ(given.NewsPort, 8081);
  SimOptions bad;
  EXPECT_FALSE(ParseSimOptions({"dexaro-sim", "--news-port", "x"}, bad, message, help));
}

TEST(SimOptions, TickIntervalSetsTheQuoteRate) {
  struct Case {
    const char* value;  // nullptr: option not given
    bool ok;
    int ms;
  };
  // The accepted range is 10 to 60000 ms inclusive, so 9 and 60001 are the nearest values refused
  // on each side.
  const Case cases[] = {
      {nullptr, true, kSimMarketDefaultIntervalMs},
      {"250", true, 250},
      {"10", true, 10},
      {"60000", true, 60000},
      {"9", false, 0},
      {"60001", false, 0},
      {"0", false, 0},
      {"-100", false, 0},
      {"fast", false, 0},
  };
  for (const Case& c : cases) {
    QStringList args{"dexaro-sim"};
    if (c.value) args << "--tick-interval" << c.value;
    SimOptions o;
    QString message;
    bool help = false;
    EXPECT_EQ(ParseSimOptions(args, o, message, help), c.ok) << (c.value ? c.value : "(none)");
    // A refusal has to name the option, so that the user can tell which argument was wrong.
    if (c.ok) EXPECT_EQ(o.TickIntervalMs, c.ms);
    else EXPECT_TRUE(message.contains("--tick-interval")) << qPrintable(message);
  }
}
