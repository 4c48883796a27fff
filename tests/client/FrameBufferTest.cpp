// The receive buffer of the connections: frames end at the first "SendOK",
// wherever the reads happen to split the stream.
#include "client/UIPServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes out every complete frame after each read, so bytes left from one read are joined by the
// next. A frame is copied into its own string because the view does not own its bytes.
std::vector<std::string> Feed(TFrameBuffer& buf, const std::vector<std::string>& reads) {
  std::vector<std::string> frames;
  for (const std::string& r : reads) {
    buf.Append(r);
    std::string_view f;
    while (buf.NextFrame(f)) frames.emplace_back(f);
  }
  return frames;
}

}  // namespace

TEST(FrameBuffer, SplitsFramesWhereverTheReadsEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> frames;
    std::size_t pending;
  };
  // The last column counts the bytes left once no full frame remains: "abcSendO" gives no frame
  // and leaves 8, while "SS" then "SendOKz" gives "SS" and leaves the "z". The binary row passes
  // its length, 7, since a plain literal would end at the leading zero byte.
  const std::vector<Case> cases = {
      {"one frame", {"abcSendOK"}, {"abc"}, 0},
      {"two frames in one read", {"abSendOKcdeSendOK"}, {"ab", "cde"}, 0},
      {"terminator split 3/3", {"abcSen", "dOK"}, {"abc"}, 0},
      {"terminator split 5/1", {"abcSendO", "K"}, {"abc"}, 0},
      {"terminator split 1/5", {"abcS", "endOK"}, {"abc"}, 0},
      {"byte by byte", {"x", "S", "e", "n", "d", "O", "K", "y"}, {"x"}, 1},
      {"empty frame", {"SendOKSendOK"}, {"", ""}, 0},
      {"partial terminator stays pending", {"abcSendO"}, {}, 8},
      {"false start before terminator", {"SenSendOK"}, {"Sen"}, 0},
      {"repeated S", {"SS", "SendOKz"}, {"SS"}, 1},
      {"binary bytes", {std::string("\0\x01SendO", 7), "K"}, {std::string("\0\x01", 2)}, 0},
  };
  for (const Case& c : cases) {
    TFrameBuffer buf;
    EXPECT_EQ(Feed(buf, c.reads), c.frames) << c.name;
    EXPECT_EQ(buf.Pending(), c.pending) << c.name;
  }
}

TEST(FrameBuffer, ReserveCommitKeepsOnlyFilledBytesAndFramesSurviveCompaction) {
  TFrameBuffer buf;
  // Many frames through one buffer: the consumed front is dropped as it goes.
  std::string all;
  // Each frame takes 46 bytes, so a read of 1000 ends inside the 22nd, 34 bytes in. The letter
  // changes from frame to frame, which exposes a lost or repeated one.
  for (int i = 0; i < 5000; ++i) all += std::string(40, static_cast<char>('a' + i % 26)) + "SendOK";
  std::size_t at = 0;
  int frames = 0;
  while (at < all.size()) {
    const std::size_t n = std::min<std::size_t>(1000, all.size() - at);
    // The 50 bytes beyond n are never committed; if they counted, they would corrupt the frames
    // that follow.
    char* room = buf.Reserve(n + 50);  // more room than filled
    std::copy_n(all.data() + at, n, room);
    buf.Commit(n);
    at += n;
    std::string_view f;
    while (buf.NextFrame(f)) {
      ASSERT_EQ(f, std::string(40, static_cast<char>('a' + frames % 26)));
      ++frames;
    }
  }
  EXPECT_EQ(frames, 5000);
  EXPECT_EQ(buf.Pending(), 0u);
}
