// The cell texts of the order grids and the account grid, built from a record
// without any widget: a position, a pending order or a closed trade (with its
// product, or none when the product is gone), and the account record. Texts
// are GBK byte strings; language texts come in through a lookup.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TCustBillItem;
class TCustHistoryItem;
class TCustomerItem;
class TProductItem;

// A language lookup: the text of a key, or the default.
using TTextLookup = std::function<std::string(std::string_view key, std::string_view fallback)>;

inline constexpr int kOrderGridColumns = 13;
using TOrderRowCells = std::array<std::string, kOrderGridColumns>;

// The date and time form of the order grids' time cells.
inline constexpr const char* kGridTimeFormat = "yyyy.mm.dd hh:nn";
inline constexpr const char* kGridDateSeparator = ".";

// The key of a column title (or, on the account grid, a row label):
// "<section>_GridTitle(<index>)".
std::string GridTitleKey(std::string_view section, int index);
// The default column titles of a grid by its section name (GBK), data
// column 0 first; empty for a section without titles.
const std::vector<std::string>& DefaultGridTitles(std::string_view section);

// The lots of an amount of a product: 2 decimals below 0.1 lots, else 1,
// zero shown; with thousands separators when Grouped.
std::string LotsText(const TProductItem& product, std::int64_t amount, bool grouped);

// The side texts of the order grids: global keys "Sell" and "Buy".
std::string SellText(const TTextLookup& globalText);
std::string BuyText(const TTextLookup& globalText);

// One open position's 13 cells. Without a product every cell is empty.
TOrderRowCells BillRowCells(const TCustBillItem& bill, const TProductItem* product, std::string_view sellText,
                            std::string_view buyText);
// The type cell of a pending order: by side and kind ("ES" stop entry, "EL"
// limit entry); empty for another kind.
std::string PendTypeText(std::int32_t itype, std::string_view stype, const TTextLookup& globalText);
// One pending order's 13 cells (5 and 8 to 11 stay empty).
TOrderRowCells PendRowCells(const TCustBillItem& bill, const TProductItem* product, const TTextLookup& globalText);
// One closed trade's 13 cells, prices with thousands separators.
TOrderRowCells HistRowCells(const TCustHistoryItem& trade, const TProductItem* product, const TTextLookup& globalText);
// The picture before a closed trade's bill id: rising at a profit of 0 or more.
inline constexpr const char* kHistRisingPicture = "ARROW_UP3";
inline constexpr const char* kHistFallingPicture = "ARROW_DOWN3";
bool HistRowRising(const TCustHistoryItem& trade);

// The account grid: 8 rows of label and value.
inline constexpr int kAccountRows = 8;
using TAccountCells = std::array<std::string, kAccountRows>;
// The header text of the account grid's first column.
std::string AccountHeaderText();
// The default labels of rows 1 to 7 (index 0 is unused: row 0 shows the
// account id).
const TAccountCells& DefaultAccountLabels();
// Column 1 of every row: the name, then the money figures and the risk rate
// with "%", by FormatAmount with 2 decimals, zero shown.
TAccountCells AccountValueCells(const TCustomerItem& customer);
