// The formula engine's own message texts, as GBK byte strings.
#pragma once

#include "foundation/GbkText.h"

#include <string>

namespace formula_text {

inline const std::string& FunctionExists() { return "函数表已存在:"_gbk; }
inline const std::string& SeriesOverflow() { return "数据长度大于 15000 溢出!"_gbk; }
inline const std::string& EmptyProgram() { return "程序长度不能为空!"_gbk; }
// "第 " n " 行:" "括号不配匹" and "第 " n " 行:" "运算符不配匹!"
inline const std::string& LineOpen() { return "第 "_gbk; }
inline const std::string& LineClose() { return " 行:"_gbk; }
inline const std::string& UnbalancedParentheses() { return "括号不配匹"_gbk; }
inline const std::string& UnbalancedOperators() { return "运算符不配匹!"_gbk; }
// "第 " n " 行:" "赋值目标必须是名称!"
inline const std::string& TargetNotName() { return "赋值目标必须是名称!"_gbk; }
// "第" n "行 函数:" name " 尚不支持!"
inline const std::string& LineOpenTight() { return "第"_gbk; }
inline const std::string& LineFunction() { return "行 函数:"_gbk; }
inline const std::string& NotSupported() { return " 尚不支持!"_gbk; }
// StkName ":" CR LF "第" n "行发现错误:" instruction
inline const std::string& RunErrorAt() { return "行发现错误:"_gbk; }
inline const std::string& Undefined() { return "未定义!"_gbk; }
inline const std::string& NotDefined() { return "没有定义!"_gbk; }
inline const std::string& ExistPeriod() { return "EXIST(X,N) N不能小于1!"_gbk; }
inline const std::string& RefDateNoDate() { return "没有Date原始数据,不能使用:REFDATE!"_gbk; }
// "尚不支持: " name "函数 !"
inline const std::string& UnsupportedOpen() { return "尚不支持: "_gbk; }
inline const std::string& UnsupportedClose() { return "函数 !"_gbk; }

}  // namespace formula_text
