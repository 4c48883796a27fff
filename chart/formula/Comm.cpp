#include "Comm.h"

#include "FormulaTexts.h"

#include <array>

const std::string& PeriodCaption(TWeekStyle period) {
  static const std::array<std::string, 11> captions = {
      Utf8ToGbk("1分钟"), Utf8ToGbk("5分钟"), Utf8ToGbk("10分钟"), Utf8ToGbk("15分钟"),
      Utf8ToGbk("30分钟"), Utf8ToGbk("1小时"), Utf8ToGbk("4小时"), Utf8ToGbk("日线"),
      Utf8ToGbk("周线"),  Utf8ToGbk("月线"),  Utf8ToGbk("分笔线")};
  static const std::string none;
  const auto index = static_cast<std::size_t>(period);
  return index < captions.size() ? captions[index] : none;
}
