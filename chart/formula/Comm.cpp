/*
 * Looks up period captions in a table whose order must follow TWeekStyle's ordinals.
 */
#include "chart/formula/Comm.h"

#include "chart/formula/FormulaTexts.h"

#include <array>

const std::string& PeriodCaption(TWeekStyle period) {
  static const std::array<std::string, 11> captions = {
      "1分钟"_gbk, "5分钟"_gbk, "10分钟"_gbk, "15分钟"_gbk,
      "30分钟"_gbk, "1小时"_gbk, "4小时"_gbk, "日线"_gbk,
      "周线"_gbk,  "月线"_gbk,  "分笔线"_gbk};
  // Static, like the table, so the returned reference outlives the call.
  static const std::string none;
  const auto index = static_cast<std::size_t>(period);
  return index < captions.size() ? captions[index] : none;
}
