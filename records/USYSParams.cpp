#include "records/USYSParams.h"

#include <cmath>
#include <mutex>

#include "foundation/GbkText.h"
#include "foundation/NumberUtils.h"
#include "foundation/DateTimeUtils.h"

bool TSYSParams::FindParam(std::string_view paramId, std::shared_ptr<TSYSParamItem>& item) {
  const std::lock_guard<TCollectionEx> guard(*this);
  for (int i = 0; i < Count(); ++i) {
    if (GbkSameText(At(i).ParamId, paramId)) {
      item = Items(i);
      return true;
    }
  }
  return false;
}

std::shared_ptr<TSYSParamItem> TSYSParams::ParamInForce(std::string_view name) {
  std::shared_ptr<TSYSParamItem> item;
  if (FindParam(name, item) && item->State == 1) return item;
  return nullptr;
}

bool TSYSParams::GetParamBool(std::string_view name, bool fallback) {
  const auto item = ParamInForce(name);
  return item ? item->ParamValue == "1" : fallback;
}

int32_t TSYSParams::GetParamInt(std::string_view name, int32_t fallback) {
  const auto item = ParamInForce(name);
  int32_t value = 0;
  if (item && TryStrToInt(item->ParamValue, value)) return value;
  return fallback;
}

void TSYSParams::GetParamStr(std::string_view name, std::string_view fallback, std::string& value) {
  const auto item = ParamInForce(name);
  value = item ? item->ParamValue : std::string(fallback);
}

std::string TSYSParams::GetParamStr(std::string_view name, std::string_view fallback) {
  std::string value;
  GetParamStr(name, fallback, value);
  return value;
}

int TSYSParams::GetServerTimeZone() {
  if (m_ServerTimeZone == 0) m_ServerTimeZone = GetParamInt("ServerTimeZone", kDefaultServerTimeZone);
  return m_ServerTimeZone;
}

int64_t TSYSParams::LocalOffsetSeconds(double value) {
  // Value is a wall-clock time: find the instant it names. The offset at the
  // wall-clock seconds taken as UTC is close; one more step settles it, also
  // next to a daylight-saving change.
  const int64_t wall = DateTimeToUnix(value);
  const int64_t first = LocalUtcOffsetSeconds(wall);
  // A date at the very end of the range (DateTimeToUnix saturates) has no
  // instant to settle on: the first estimate serves.
  int64_t instant = 0;
  if (__builtin_sub_overflow(wall, first, &instant)) return first;
  return LocalUtcOffsetSeconds(instant);
}

double TSYSParams::ToServerTime(double value) {
  if (!std::isfinite(value)) return value;
  const int64_t shift = static_cast<int64_t>(GetServerTimeZone()) * 3600 - LocalOffsetSeconds(value);
  return value + static_cast<double>(shift) / kSecondsPerDay;
}

double TSYSParams::ServerNow() { return ToServerTime(NowDateTime()); }
