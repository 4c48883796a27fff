/*
 * Keeps a table of interface texts, each found by a class id and a resource id, and seeds it with
 * built-in defaults stored as GBK. Loading empties the table, takes the rows of the file, then
 * adds the defaults that are still absent and sorts. A lookup that finds no row stores the
 * caller's fallback as a new one, so reading can change the table and a later save writes those
 * rows too. The public methods that touch the rows hold the list lock and call one another under
 * it, so that lock must be re-entrant.
 */
#include "records/USYSResources.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"

namespace {

struct TDefaultText {
  const char* ResID;
  const char* Text;  // UTF-8 here; GBK in the table
};

// Global words and message formats, in the order they are added.
constexpr TDefaultText kDefaultTexts[] = {
    {"PRACTICE", "模拟账户"},
    {"LIVE", "真实账户"},
    {"Bid", "卖价"},
    {"Ask", "买价"},
    {"Sell", "卖出"},
    {"Buy", "买入"},
    {"SellES", "卖出止损"},
    {"SellEL", "卖出限价"},
    {"BuyES", "买入止损"},
    {"BuyEL", "买入限价"},
    {"MarketBill", "市价订单"},
    {"PendingBill", "委托交易"},
    {"MarketClose", "市价平仓"},
    {"StopLimit", "止损止盈"},
    {"Low", "最低"},
    {"High", "最高"},
    {"Open", "开"},
    {"Close", "收"},
    {"Date", "时间"},
    {"SymbolCloseAll", "平仓所有开仓"},
    {"ConfirmSymbolCloseAll2", "平仓所有开仓%s%s仓位?"},
    {"ChangePasswordSucc", "修改密码成功。"},
    {"ResSigoffSysConfirmMessage", "你确定退出 %s ?"},
    {"AccountSimpleInfoShow",
     "账户 <B>%s</B>  余额 <B>%s</B> 净值 <B>%s</B> 浮动盈亏 <B>%s</B> 可用保证金 <B>%s</B> 风险率 "
     "<B>%s</B>"},
    {"Pricepanel", "交易面板-报价交易"},
    {"MarketCharting", "行情图表"},
    {"AccInfo", "账户信息"},
    {"RegistCustFailed", "注册账户失败,请稍后再试."},
    {"RegistCustSuccess", "注册账户成功, 登录名: %s  密码: %s"},
};

// Texts of the server's error codes, in the order they are added.
constexpr TDefaultText kDefaultErrorTexts[] = {
    {"10001", "未知的错误."},
    {"10002", "网络连接无效或操作超时网络连接无效或操作超时"},
    {"10003", "对象序列化错误"},
    {"20002", "帐号为空，操作失败."},
    {"20003", "帐号不存在,操作失败"},
    {"20004", "帐号被禁用或过期,登录失败"},
    {"20005", "密码错误,登录失败"},
    {"20006", "修改密码失败"},
    {"20007", "设置账户规则失败。"},
    {"20100", "新建账户未知错误."},
    {"20101", "客户名称不能为空."},
    {"20102", "归属代理不能为空."},
    {"20103", "不允许注册模拟账户."},
    {"20104", "新建账户重复."},
    {"30000", "交易发生未知错误."},
    {"30001", "停止交易，操作不能完成."},
    {"30002", "未知的交易类型，操作失败."},
    {"30003", "未知的错误，交易无法进行."},
    {"30004", "订单号为空，操作失败."},
    {"30005", "无效的商品品种."},
    {"30006", "无效的交易帐号."},
    {"30007", "无效的交易数量."},
    {"30008", "交易保证金不足，交易失败."},
    {"30009", "无效的订单，操作失败."},
    {"30010", "无效的订单号，订单已经被平仓."},
    {"30011", "无效的订单号，订单已经被取消或生效."},
    {"30012", "该订单不能被取消."},
    {"30013", "操作被拒绝."},
    {"30014", "该订单不能被删除."},
    {"30030", "超过交易限制"},
    {"30051", "Account Register failed, please check AccountId."},
    {"40000", "Stop Trading"},
    {"40001", "System error."},
    {"30015", "价格已发生改变,操作失败."},
    {"50001", "拒绝操作"},
    {"50002", "系统拒绝登录"},
    {"60001", "价格发生变化,操作失败."},
};

// Codes whose default text is the code itself.
constexpr int32_t kBareCodeFirst = 60002;
// Inclusive: the loop in DefaultTexts adds eight codes, 60002 to 60009.
constexpr int32_t kBareCodeLast = 60009;

// The defaults in GBK, converted once.
const std::vector<std::pair<std::string, std::string>>& DefaultTexts() {
  // A function-local static is initialised on the first call, even with several threads, and lives
  // until the program ends, so the returned reference stays valid.
  static const std::vector<std::pair<std::string, std::string>> texts = [] {
    std::vector<std::pair<std::string, std::string>> v;
    for (const TDefaultText& t : kDefaultTexts) v.emplace_back(t.ResID, Utf8ToGbk(t.Text));
    for (const TDefaultText& t : kDefaultErrorTexts) v.emplace_back(t.ResID, Utf8ToGbk(t.Text));
    for (int32_t code = kBareCodeFirst; code <= kBareCodeLast; ++code)
      v.emplace_back(std::to_string(code), std::to_string(code));
    return v;
  }();
  return texts;
}

}  // namespace

// Lookups find the defaults even when no file is ever loaded; the rows stay in insertion order
// until SortTexts runs.
TSYSResources::TSYSResources() { AddDefaultTexts(); }

// The order matters: the defaults come after the file and never replace a row, so a text from the
// file wins over the built-in one. False means no file name was set or the base load reported
// failure; the defaults are in place either way.
bool TSYSResources::LoadFromFile() {
  std::lock_guard<TCollectionEx> guard(*this);
  Clear();
  bool whole = false;
  if (!CollectionFile.empty()) whole = TCollectionExT<TResItem>::LoadFromFile();
  AddDefaultTexts();
  SortTexts();
  return whole;
}

bool TSYSResources::SaveToFile() {
  std::lock_guard<TCollectionEx> guard(*this);
  if (TCollectionExT<TResItem>::SaveToFile()) return true;
  WriteLogFmt("TSYSResources.SaveToFile: %s cannot be written", Utf8ToGbk(CollectionFile));
  return false;
}

// Linear scan that returns the first match, or -1. It takes no lock itself, so the caller must
// hold it for as long as the index is used.
int TSYSResources::IndexOfText(std::string_view classId, std::string_view resID) const {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    const TResItem& item = At(i);
    if (GbkSameText(item.ClassId, classId) && GbkSameText(item.ResID, resID)) return i;
  }
  return -1;
}

std::string TSYSResources::GetText(std::string_view classId, std::string_view resID, std::string_view fallback) {
  std::lock_guard<TCollectionEx> guard(*this);
  const int i = IndexOfText(classId, resID);
  if (i >= 0) return At(i).Resource;
  // The first fallback sticks: after a miss with "a", a later call for the same ids with "b"
  // returns "a". The new row goes in unsorted.
  SetText(classId, resID, true, fallback);
  return std::string(fallback);
}

std::string TSYSResources::GetCodeText(std::string_view classId, int32_t code, std::string_view fallback) {
  return GetText(classId, std::to_string(code), fallback);
}

// With replace false an existing row keeps its text; a missing row is added whatever replace says.
void TSYSResources::SetText(std::string_view classId, std::string_view resID, bool replace, std::string_view text) {
  std::lock_guard<TCollectionEx> guard(*this);
  const int i = IndexOfText(classId, resID);
  if (i >= 0) {
    if (replace) At(i).Resource = std::string(text);
    return;
  }
  const std::shared_ptr<TResItem> item = Add();
  item->ClassId = std::string(classId);
  item->ResID = std::string(resID);
  item->Resource = std::string(text);
}

void TSYSResources::SetCodeText(std::string_view classId, int32_t code, bool replace, std::string_view text) {
  SetText(classId, std::to_string(code), replace, text);
}

// The format itself comes from the table, so a row loaded from the file decides how args are laid
// out.
std::string TSYSResources::FormatText(std::string_view classId, std::string_view resID, std::string_view fallback,
                                      std::initializer_list<TFormatArg> args) {
  return SafeFormat(GetText(classId, resID, fallback), args);
}

void TSYSResources::SortTexts() {
  std::lock_guard<TCollectionEx> guard(*this);
  std::vector<std::shared_ptr<TResItem>> sorted;
  sorted.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) sorted.push_back(Items(i));
  // std::string compares its bytes as unsigned values: the ordinal order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    // ClassId decides first and ResID breaks ties. Case counts here, unlike in the lookup: "Buy"
    // sorts before "accinfo". Rows with identical ids keep their relative order.
    if (const int c = a->ClassId.compare(b->ClassId); c != 0) return c < 0;
    return a->ResID.compare(b->ResID) < 0;
  });
  BeginUpdate();
  for (int i = 0; i < static_cast<int>(sorted.size()); ++i) {
    // Positions below i are already final, so from is never less than i. Index() is read afresh
    // because earlier moves shift rows: C, A, B becomes A, C, B at i = 0 and A, B, C at i = 1.
    const int from = sorted[static_cast<std::size_t>(i)]->Index();
    if (from != i) MoveItem(from, i);
  }
  EndUpdate();
}

// Looks only at the file name, not its folders, and case matters. "Simplified" is tested first;
// any other name, also an empty one, gives 2.
uint8_t TSYSResources::LanguageCode() const {
  const std::string name = std::filesystem::path(CollectionFile).filename().string();
  if (name.find("Simplified") != std::string::npos) return 1;
  if (name.find("English") != std::string::npos) return 0;
  return 2;
}

void TSYSResources::AddDefaultTexts() {
  std::lock_guard<TCollectionEx> guard(*this);
  for (const auto& [resId, text] : DefaultTexts()) SetText("", resId, false, text);
}

std::string TSYSResources::TranslateFormCaption(std::string_view section, std::string_view caption) {
  return GetText(section, kFormCaptionKey, caption);
}

std::string TSYSResources::TranslateComponentCaption(std::string_view section, std::string_view name,
                                                     std::string_view caption) {
  // These captions return before the table is touched, so they never create a row.
  if (name.empty() || caption.empty() || caption == "-") return std::string(caption);
  std::string text = GetText(section, name, caption);
  // GetText returns a stored empty text as it is; here the original caption takes its place, so a
  // component does not lose its label.
  return text.empty() ? std::string(caption) : text;
}
