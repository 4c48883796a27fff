// The named system parameters the dealing server sends at login (message
// 2041), with typed access and a default for each use, and the conversion of
// local time into the server's time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/CollectionEx.h"

class TSYSParamItem : public TCollectionDBItem {
 public:
  std::string ParamId;     // parameter name
  std::string ParamValue;  // value as text
  int32_t State = 0;       // 1 when in force; every lookup ignores other rows

  DX_PROPERTIES(TSYSParamItem)
};

DX_DEFINE_PROPERTIES(TSYSParamItem, TCollectionDBItem, DX_PROP(TSYSParamItem, ParamId),
                     DX_PROP(TSYSParamItem, ParamValue), DX_PROP(TSYSParamItem, State))

class TSYSParams : public TCollectionDBExT<TSYSParamItem> {
 public:
  // The server time zone when the parameter is missing.
  static constexpr int kDefaultServerTimeZone = -5;

  // Under the lock: the first row whose ParamId equals the text (ASCII case
  // ignored), whatever its State.
  bool FindParam(std::string_view paramId, std::shared_ptr<TSYSParamItem>& item);
  // True exactly when the first row of the name is in force and its value is "1".
  bool GetParamBool(std::string_view name, bool fallback);
  // The value of the first row, in force, read as an integer; fallback otherwise.
  int32_t GetParamInt(std::string_view name, int32_t fallback);
  // The value of the first row, in force (also when empty); fallback otherwise.
  void GetParamStr(std::string_view name, std::string_view fallback, std::string& value);
  std::string GetParamStr(std::string_view name, std::string_view fallback);

  // Hours of the server's time zone ("ServerTimeZone", default -5). A non-zero
  // value is kept for the run; 0 is read again on every call.
  int GetServerTimeZone();
  // The local date-time Value as the server's wall-clock time: shifted by the
  // server's offset minus the local offset from UTC at that moment (daylight
  // saving and half-hour zones included).
  double ToServerTime(double value);
  // The server's current date and time.
  double ServerNow();

  // The local offset from UTC, in seconds, in force at the local date-time Value.
  static int64_t LocalOffsetSeconds(double value);

 private:
  // The first row of the name when it is in force.
  std::shared_ptr<TSYSParamItem> ParamInForce(std::string_view name);

  int m_ServerTimeZone = 0;  // 0: not read yet
};
