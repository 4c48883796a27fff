// The formula engine's own message texts, as GBK byte strings. The literals
// are written in UTF-8 here and converted once, on first use.
#pragma once

#include "GbkText.h"

#include <string>

#define DX_FORMULA_TEXT(Function, Utf8)                     \
  inline const std::string& Function() {                    \
    static const std::string text = Utf8ToGbk(Utf8);        \
    return text;                                            \
  }

namespace formula_text {

DX_FORMULA_TEXT(FunctionExists, "函数表已存在:")
DX_FORMULA_TEXT(SeriesOverflow, "数据长度大于 15000 溢出!")
DX_FORMULA_TEXT(EmptyProgram, "程序长度不能为空!")
// "第 " n " 行:" "括号不配匹" and "第 " n " 行:" "运算符不配匹!"
DX_FORMULA_TEXT(LineOpen, "第 ")
DX_FORMULA_TEXT(LineClose, " 行:")
DX_FORMULA_TEXT(UnbalancedParentheses, "括号不配匹")
DX_FORMULA_TEXT(UnbalancedOperators, "运算符不配匹!")
// "第 " n " 行:" "赋值目标必须是名称!"
DX_FORMULA_TEXT(TargetNotName, "赋值目标必须是名称!")
// "第" n "行 函数:" name " 尚不支持!"
DX_FORMULA_TEXT(LineOpenTight, "第")
DX_FORMULA_TEXT(LineFunction, "行 函数:")
DX_FORMULA_TEXT(NotSupported, " 尚不支持!")
// StkName ":" CR LF "第" n "行发现错误:" instruction
DX_FORMULA_TEXT(RunErrorAt, "行发现错误:")
DX_FORMULA_TEXT(Undefined, "未定义!")
DX_FORMULA_TEXT(NotDefined, "没有定义!")
DX_FORMULA_TEXT(ExistPeriod, "EXIST(X,N) N不能小于1!")
DX_FORMULA_TEXT(RefDateNoDate, "没有Date原始数据,不能使用:REFDATE!")
// "尚不支持: " name "函数 !"
DX_FORMULA_TEXT(UnsupportedOpen, "尚不支持: ")
DX_FORMULA_TEXT(UnsupportedClose, "函数 !")

}  // namespace formula_text

#undef DX_FORMULA_TEXT
