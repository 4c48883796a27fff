// The side and level enumerations passed between the quote board, the chart,
// the grids and the order dialogs.
#pragma once

#include <cstdint>

// The side of a trade command. The values are those of a bill's itype
// (0 sell, 1 buy); ttAll stands for both sides where a command allows it.
enum TTradeType : std::int32_t { ttSell = 0, ttBuy = 1, ttAll = 2 };

// The kind of level of an open position: its stop-loss or its take-profit.
enum TTradePendType : std::int32_t { tpStop = 0, tpLimit = 1 };
