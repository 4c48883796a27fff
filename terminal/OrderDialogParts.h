// Widget helpers shared by the order dialogs: the quantity and product boxes,
// the price tiles, marking a faulty field and the look of the dialogs.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/LotList.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class TDecimalSpinEdit;
class TProducts;

// Price colours ($00BBGGRR): the sell side red, the buy side green.
inline constexpr std::uint32_t kSellPriceColor = 0x00000BFF;
inline constexpr std::uint32_t kBuyPriceColor = 0x0002B94A;
// A faulty field's text.
inline constexpr std::uint32_t kFaultColor = 0x000000FF;

// Fills a quantity box with the entries (each entry's value is the item's
// data) and selects nothing; signals are blocked meanwhile.
void FillLotCombo(QComboBox& box, const TLotList& list);
// The value of the selected entry; nullopt when none is selected.
std::optional<double> SelectedLot(const QComboBox& box);
// Selects the first entry of the value (entry 0 when none has it).
void SelectLot(QComboBox& box, double value);

// Fills the product box with the sName of every product of state 1, in list
// order, and returns their symbols in the same order; selects nothing.
std::vector<std::string> FillProductCombo(QComboBox& box, TProducts& products);
// The index of the symbol (ASCII case ignored); -1 when absent.
int IndexOfSymbol(const std::vector<std::string>& symbols, const std::string& symbol);

// Marks a field as faulty (red text) or puts its normal colours back.
void MarkFault(QWidget& field, bool faulty);
bool IsMarkedFaulty(const QWidget& field);
// The text colour of a widget ($00BBGGRR).
void SetTextColor(QWidget& widget, std::uint32_t color);

// A tile that shows one side's live price: a frame whose border and price
// take the side's colour.
QFrame* MakePriceTile(QWidget* parent, bool sell);
void StylePriceLabel(QLabel& label, bool sell);
// The accent of the main button of a page.
void StyleMainButton(QPushButton& button);
// Labels whose text comes from a server or a file show it as plain text.
void MakePlain(QLabel& label);
// The shared look of the order dialogs (applied once to each dialog).
void StyleOrderDialog(QWidget& dialog);

// --- Building the dialogs' controls -------------------------------------------------

// A text written in UTF-8 in the source.
inline QString Utf(const char* utf8) { return QString::fromUtf8(utf8); }

QLabel* MakeCaption(const char* name, const char* textUtf8, QWidget* parent);
QLabel* MakeHint(const char* name, QWidget* parent);
TDecimalSpinEdit* MakePriceEditor(const char* name, QWidget* parent);
QComboBox* MakeCombo(const char* name, QWidget* parent);
QPushButton* MakeButton(const char* name, const char* textUtf8, QWidget* parent);
QCheckBox* MakeCheck(const char* name, const char* textUtf8, QWidget* parent);
// A read-only, right-aligned text box for amounts and prices.
QLineEdit* MakeAmountBox(const char* name, QWidget* parent);
// A page of the stack, named.
QWidget* MakePage(const char* name, QStackedWidget& stack);
// A page's grid with the dialogs' spacing.
QGridLayout* MakePageGrid(QWidget& page);
// The main and cancel buttons at the right of a grid row.
void MakeButtonRow(QGridLayout* grid, int row, QPushButton* main, QPushButton* cancel);
// A caption in column 0 and its field in column 1 of a grid row; the field
// is returned.
template <class W>
W* AddFieldRow(QGridLayout& grid, int row, QWidget* page, const char* captionName, const char* captionUtf8, W* field);
// A level row: its check box, price editor and distance hint.
struct TLevelRow {
  QCheckBox* Check = nullptr;
  TDecimalSpinEdit* Editor = nullptr;
  QLabel* Hint = nullptr;
};
TLevelRow AddLevelRow(QGridLayout& grid, int row, QWidget* page, const char* checkName, const char* checkUtf8,
                      const char* editorName, const char* hintName);
// The two side tiles of an entry page (radio button above the live price).
struct TSideTiles {
  QRadioButton* Sell = nullptr;
  QRadioButton* Buy = nullptr;
  QLabel* SellPrice = nullptr;
  QLabel* BuyPrice = nullptr;
};
TSideTiles MakeSideTiles(QWidget& page, QGridLayout& grid, int row, const char* sellName, const char* buyName,
                         const char* sellPriceName, const char* buyPriceName);

// The header of the order dialogs: product, kind, the kind repeated, account.
struct TOrderHeader {
  QComboBox* cmbPro = nullptr;
  QComboBox* cmbType = nullptr;
  QLabel* lblTradeType = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label20 = nullptr;
};
TOrderHeader BuildOrderHeader(QWidget& dialog, QVBoxLayout& root);

// Places a widget in a grid cell (keeps the template free of QGridLayout's header).
void PlaceInGrid(QGridLayout& grid, QWidget* widget, int row, int column);
void AddCaption(QGridLayout& grid, int row, QWidget* page, const char* captionName, const char* captionUtf8);

template <class W>
W* AddFieldRow(QGridLayout& grid, int row, QWidget* page, const char* captionName, const char* captionUtf8, W* field) {
  AddCaption(grid, row, page, captionName, captionUtf8);
  PlaceInGrid(grid, field, row, 1);
  return field;
}
