// The flash of one quote-board row: a new price shows in the colour of its
// direction for a while, and the arrow points the way the last tick went.
//
// A tick starts the countdown at 1200 ms; each pass of the 500 ms flash timer
// takes 500 ms off, down to a floor of 200 ms, so the countdown runs 1200,
// 700, 200, 200 ... and the colour (shown while above 500) ends at the second
// pass after the tick: the flash lasts 500 to 1000 ms. A row whose last tick
// had no direction drops to 0 at the next pass.
#pragma once

#include <cstdint>

#include "terminal/GridColors.h"

// The flash timer's interval.
inline constexpr int kFlashTimerIntervalMs = 500;
// The countdown a tick starts.
inline constexpr int kFlashStartMs = 1200;
// The countdown never sinks below this while the row has a direction.
inline constexpr int kFlashFloorMs = 200;

struct TQuoteFlash {
  std::int16_t Direction = 0;  // -1 falling, 0 unchanged, 1 rising (as the tick sent it)
  int Countdown = 0;           // milliseconds of flash left

  // A tick: its direction byte read signed (0xFF is -1), the countdown restarted.
  void Tick(std::int8_t directionByte) {
    Direction = directionByte;
    Countdown = kFlashStartMs;
  }

  // One pass of the flash timer; true when the countdown changed.
  bool TimerPass() {
    const int before = Countdown;
    if (Direction != 0) {
      Countdown = Countdown - kFlashTimerIntervalMs;
      if (Countdown < kFlashFloorMs) Countdown = kFlashFloorMs;
    } else {
      Countdown = 0;
    }
    return Countdown != before;
  }

  // The colour of the row's bid and ask.
  TGridColor PriceColor(TGridColor upColor, TGridColor downColor, TGridColor fontColor) const {
    return BoardPriceColor(Countdown, Direction, upColor, downColor, fontColor);
  }

  // The arrow points up only after a rising tick; before any tick, and after
  // an unchanged or a falling one, it points down.
  bool ArrowUp() const { return Direction > 0; }
};
