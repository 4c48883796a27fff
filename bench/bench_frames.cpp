// Restoring and dispatching quote frames from a loopback socket.
//
// A sender thread writes compressed quote frames of 100 ticks each through a
// loopback TCP connection. Two readers take them on this thread's event loop:
//   BM_Baseline    reads the bytes from a QTcpSocket and inflates each frame
//                  with bare zlib, knowing every frame's length beforehand;
//   BM_ClientPath  is the terminal's quote connection (TIPClientX): it
//                  searches the terminators, restores each frame and raises
//                  its quote event.
// Both report frames per second; the figure to read is their ratio, printed
// at the end (the target is a client path within 1.3 times the baseline).
#include "foundation/FrameCompression.h"
#include "client/UIPServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kTicksPerFrame = 100;
constexpr int kTickSize = 45;
constexpr int kFramesPerRound = 2000;

// One 401 message of 100 ticks: 5-byte head, then the packed records.
std::string QuotePayload() {
  std::string p;
  p.push_back(static_cast<char>(0x91));
  p.push_back(0x01);
  p.append(3, '\0');
  const char* symbols[] = {"EURUSD", "USDJPY", "GBPUSD", "XAUUSD", "USDCHF"};
  for (int i = 0; i < kTicksPerFrame; ++i) {
    char rec[kTickSize] = {};
    std::strncpy(rec, symbols[i % 5], 8);
    const double bid = 1.08 + i * 0.00013, ask = bid + 0.0002, high = bid + 0.01, low = bid - 0.01;
    std::memcpy(rec + 8, &bid, 8);
    std::memcpy(rec + 16, &ask, 8);
    std::memcpy(rec + 24, &high, 8);
    std::memcpy(rec + 32, &low, 8);
    const std::uint32_t t = 1700000000u + static_cast<std::uint32_t>(i);
    std::memcpy(rec + 40, &t, 4);
    rec[44] = static_cast<char>(i & 1);
    p.append(rec, kTickSize);
  }
  return p;
}

// Writes rounds of frames to whoever connects, one round per request.
class Sender {
 public:
  explicit Sender(std::string round) : m_Round(std::move(round)) {
    m_Listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_Listen, 1) != 0 ||
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      std::perror("bench_frames: listening socket");
      std::abort();
    }
    m_Port = ntohs(a.sin_port);
    m_Thread = std::thread([this] { Run(); });
  }
  ~Sender() {
    {
      std::lock_guard l(m_Mu);
      m_Stop = true;
    }
    m_Cv.notify_all();
    shutdown(m_Listen, SHUT_RDWR);
    m_Thread.join();
    close(m_Listen);
  }
  int Port() const { return m_Port; }
  void SendRound() {
    {
      std::lock_guard l(m_Mu);
      ++m_Pending;
    }
    m_Cv.notify_all();
  }

 private:
  void Run() {
    const int s = accept(m_Listen, nullptr, nullptr);
    if (s < 0) return;
    for (;;) {
      std::unique_lock l(m_Mu);
      m_Cv.wait(l, [this] { return m_Stop || m_Pending > 0; });
      if (m_Stop) break;
      --m_Pending;
      l.unlock();
      std::size_t at = 0;
      while (at < m_Round.size()) {
        const ssize_t n = send(s, m_Round.data() + at, m_Round.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
    }
    close(s);
  }

  std::string m_Round;
  int m_Listen = -1;
  int m_Port = 0;
  std::thread m_Thread;
  std::mutex m_Mu;
  std::condition_variable m_Cv;
  int m_Pending = 0;
  bool m_Stop = false;
};

struct Fixture {
  std::string Raw = QuotePayload();
  std::string Wire = CompressFrameBytes(Raw);
  std::string Round;
  Fixture() {
    if (Wire.find("SendOK") != std::string::npos) std::abort();  // the test data must be framable
    for (int i = 0; i < kFramesPerRound; ++i) Round += Wire + "SendOK";
  }
};

const Fixture& Data() {
  static const Fixture f;
  return f;
}


void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

// Each iteration asks the sender for one round and runs the event loop until
// the reader has counted all of its frames.
void RunRounds(benchmark::State& state, Sender& sender, long& frames) {
  long total = 0;
  for (auto _ : state) {
    frames = 0;
    sender.SendRound();
    while (frames < kFramesPerRound) Pump();
    total += frames;
  }
  state.SetItemsProcessed(total);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void BM_Baseline(benchmark::State& state) {
  const Fixture& d = Data();
  Sender sender(d.Round);
  QTcpSocket sock;
  sock.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(sender.Port()));
  if (!sock.waitForConnected(5000)) {
    state.SkipWithError("no connection");
    return;
  }
  const std::size_t frameLen = d.Wire.size() + 6;
  std::string buf;
  std::string out(d.Raw.size(), '\0');
  long frames = 0;
  std::uint64_t sink = 0;
  QObject::connect(&sock, &QTcpSocket::readyRead, [&] {
    const qint64 avail = sock.bytesAvailable();
    if (avail <= 0) return;
    const std::size_t old = buf.size();
    buf.resize(old + static_cast<std::size_t>(avail));
    const qint64 got = sock.read(buf.data() + old, avail);
    buf.resize(old + static_cast<std::size_t>(got > 0 ? got : 0));
    std::size_t at = 0;
    while (buf.size() - at >= frameLen) {
      uLongf outLen = static_cast<uLongf>(out.size());
      uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                 reinterpret_cast<const Bytef*>(buf.data() + at + 4), static_cast<uLong>(d.Wire.size() - 4));
      sink += static_cast<unsigned char>(out[5]);
      at += frameLen;
      ++frames;
    }
    buf.erase(0, at);
  });
  RunRounds(state, sender, frames);
  benchmark::DoNotOptimize(sink);
}

void BM_ClientPath(benchmark::State& state) {
  const Fixture& d = Data();
  Sender sender(d.Round);
  TIPClientX client;
  client.Compress = true;
  client.RemoteHost = "127.0.0.1";
  client.RemotePort = sender.Port();
  long frames = 0;
  std::uint64_t sink = 0;
  client.OnRecvDataX = [&](TIPClientX*, const std::string&, int, std::uint16_t id, const char* body, int n) {
    sink += id + static_cast<unsigned>(n) + static_cast<unsigned char>(body[0]);
    ++frames;
  };
  client.SetActive(true);
  if (!client.IsConnected()) {
    state.SkipWithError("no connection");
    return;
  }
  RunRounds(state, sender, frames);
  benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientPath)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return RunRatioBenchmarks(argc, argv, "BM_ClientPath", "BM_Baseline", 1.30);
}
