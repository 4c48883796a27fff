/*
 * Creates, fills and styles the controls that the order dialogs share. The Fill functions rewrite
 * a combo box with its signals blocked and leave nothing selected, so a caller chooses an entry
 * before reading one back. The Make functions set an object name and, for captions and hints, the
 * role property that StyleOrderDialog's sheet selects on; the tile, header and row builders are
 * put together from them. Widgets belong to their Qt parent, so the returned pointers and structs
 * own nothing.
 */
#include "terminal/OrderDialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVariant>
#include <QWidget>

#include "terminal/DecimalSpinEdit.h"
#include "terminal/FormTranslation.h"
#include "foundation/GbkText.h"
#include "records/UProducts.h"
#include "records/USYSResources.h"
#include "foundation/ui/ColorConvert.h"

namespace {
// MarkFault writes this dynamic property and IsMarkedFaulty reads it, so the mark lives on the
// widget itself and needs no list of faulty fields.
const char* const kFaultProperty = "dexaroFault";

// Gives the "#rrggbb" form that style sheets take. The input has red in its low byte, so
// kBuyPriceColor 0x0002B94A becomes "#4ab902".
QString ColorName(std::uint32_t color) { return TColorToQColor(color).name(); }
}  // namespace

void FillLotCombo(QComboBox& box, const TLotList& list) {
  const QSignalBlocker blocker(box);
  box.clear();
  for (const TLotEntry& e : list) box.addItem(GbkToQString(e.Text), e.Value);
  // Adding the first item to an empty box makes Qt select it; -1 undoes that while the blocker
  // still holds, so no change signal gets out.
  box.setCurrentIndex(-1);
}

std::optional<double> SelectedLot(const QComboBox& box) {
  if (box.currentIndex() < 0) return std::nullopt;
  // Item data that does not convert to a number counts as no selection, not as a lot of 0.
  bool ok = false;
  const double value = box.currentData().toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// Copies the items' values into a list with blank texts so that IndexOfValue decides what matches.
// Signals are blocked, so the caller has to refresh by itself whatever depends on the selection.
void SelectLot(QComboBox& box, double value) {
  TLotList list;
  for (int i = 0; i < box.count(); ++i) list.push_back({std::string(), box.itemData(i).toDouble()});
  const QSignalBlocker blocker(box);
  box.setCurrentIndex(IndexOfValue(list, value));
}

std::vector<std::string> FillProductCombo(QComboBox& box, TProducts& products) {
  std::vector<std::string> symbols;
  const QSignalBlocker blocker(box);
  box.clear();
  // Held until the function returns, so that the count and the items read by index belong to the
  // same state of the list.
  const std::lock_guard<TKQCollection> guard(products);
  for (int i = 0; i < products.Count(); ++i) {
    const TProductItem& p = products.At(i);
    // A skipped product goes into neither the box nor the symbols, which keeps their indices
    // equal. With states 1, 0, 1 the rows 0 and 1 stand for products 0 and 2, so a row is looked
    // up in the returned symbols and not in the product list.
    if (p.State != 1) continue;
    box.addItem(GbkToQString(p.sName));
    symbols.push_back(p.Symbol);
  }
  box.setCurrentIndex(-1);
  return symbols;
}

int IndexOfSymbol(const std::vector<std::string>& symbols, const std::string& symbol) {
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (GbkSameText(symbols[i], symbol)) return static_cast<int>(i);
  return -1;
}

void MarkFault(QWidget& field, bool faulty) {
  field.setProperty(kFaultProperty, faulty);
  // Line edits draw with Text, buttons with ButtonText and labels with WindowText; setting all
  // three lets one call serve each kind of field.
  if (faulty) {
    QPalette palette = field.palette();
    palette.setColor(QPalette::Text, TColorToQColor(kFaultColor));
    palette.setColor(QPalette::ButtonText, TColorToQColor(kFaultColor));
    palette.setColor(QPalette::WindowText, TColorToQColor(kFaultColor));
    field.setPalette(palette);
  } else {
    // An empty palette drops every override and the widget inherits again. That also removes a
    // colour set earlier by SetTextColor, which must then be set anew.
    field.setPalette(QPalette());
  }
}

// A field that was never marked has no such property; the invalid variant converts to false.
bool IsMarkedFaulty(const QWidget& field) { return field.property(kFaultProperty).toBool(); }

void SetTextColor(QWidget& widget, std::uint32_t color) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Text, TColorToQColor(color));
  palette.setColor(QPalette::WindowText, TColorToQColor(color));
  widget.setPalette(palette);
}

QFrame* MakePriceTile(QWidget* parent, bool sell) {
  auto* tile = new QFrame(parent);
  // The sheet below matches on this property, so it is set first. QLabel is a QFrame too, and the
  // [side] part keeps the tile's border and background off the labels inside.
  tile->setProperty("side", sell ? "sell" : "buy");
  tile->setFrameShape(QFrame::StyledPanel);
  tile->setStyleSheet(QStringLiteral("QFrame[side] { border: 1px solid %1; border-radius: 4px; background: %2; }")
                          .arg(ColorName(sell ? kSellPriceColor : kBuyPriceColor),
                               sell ? QStringLiteral("#2a1a1a") : QStringLiteral("#1a2a1c")));
  return tile;
}

void StylePriceLabel(QLabel& label, bool sell) {
  QFont font = label.font();
  // Scales the label's present size, so a second call would enlarge it again: 10 pt gives 19, then
  // 36.1. The font must be sized in points, as pointSizeF() is -1 for one sized in pixels.
  font.setPointSizeF(font.pointSizeF() * 1.9);
  font.setBold(true);
  label.setFont(font);
  label.setAlignment(Qt::AlignCenter);
  label.setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                          .arg(ColorName(sell ? kSellPriceColor : kBuyPriceColor)));
}

void StyleMainButton(QPushButton& button) {
  button.setDefault(true);
  button.setMinimumWidth(96);
}

void MakePlain(QLabel& label) {
  // Qt's default format guesses from the content whether a text is rich, so a message with tags in
  // it would be rendered instead of shown.
  label.setTextFormat(Qt::PlainText);
  label.setWordWrap(true);
  label.setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// A label gets its look from its role, so the role has to be set before the label is first
// polished; a later change needs a repolish. The call replaces any sheet the dialog had.
void StyleOrderDialog(QWidget& dialog) {
  dialog.setStyleSheet(
      QStringLiteral("QStackedWidget#PageControl1 { border-top: 1px solid #3a3a3a; }"
                     "QLabel[role=\"caption\"] { color: #a8a8a8; }"
                     "QLabel[role=\"hint\"] { color: #8a8a8a; }"
                     "QLabel[role=\"heading\"] { font-weight: bold; color: #ffa313; }"
                     "QLabel[role=\"message\"] { font-size: 11pt; }"));
}

// --- Building the dialogs' controls -------------------------------------------------

QLabel* MakeCaption(const char* name, const char* textUtf8, QWidget* parent) {
  auto* label = new QLabel(Utf(textUtf8), parent);
  label->setObjectName(name);
  label->setProperty("role", "caption");
  return label;
}

QLabel* MakeHint(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setProperty("role", "hint");
  return label;
}

TDecimalSpinEdit* MakePriceEditor(const char* name, QWidget* parent) {
  auto* editor = new TDecimalSpinEdit(parent);
  editor->setObjectName(name);
  editor->setMinimumWidth(130);
  editor->setAlignment(Qt::AlignRight);
  return editor;
}

QComboBox* MakeCombo(const char* name, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setMinimumWidth(130);
  return box;
}

QPushButton* MakeButton(const char* name, const char* textUtf8, QWidget* parent) {
  auto* button = new QPushButton(Utf(textUtf8), parent);
  button->setObjectName(name);
  // Inside a QDialog a focused auto-default button takes over the Enter key; switched off, Enter
  // stays with the button that StyleMainButton made the default.
  button->setAutoDefault(false);
  button->setMinimumWidth(88);
  return button;
}

QCheckBox* MakeCheck(const char* name, const char* textUtf8, QWidget* parent) {
  auto* box = new QCheckBox(Utf(textUtf8), parent);
  box->setObjectName(name);
  return box;
}

QLineEdit* MakeAmountBox(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  edit->setAlignment(Qt::AlignRight);
  edit->setMinimumWidth(130);
  return edit;
}

// Pages are appended, so a page's index is its place in the order of calls. A caller that shows
// pages by TOrderPages::PageIndex has to create them in the order of the TOrderPage values.
QWidget* MakePage(const char* name, QStackedWidget& stack) {
  auto* page = new QWidget(&stack);
  page->setObjectName(name);
  stack.addWidget(page);
  return page;
}

QGridLayout* MakePageGrid(QWidget& page) {
  auto* grid = new QGridLayout(&page);
  grid->setContentsMargins(0, 10, 0, 0);
  grid->setVerticalSpacing(8);
  grid->setHorizontalSpacing(10);
  // Column 2, where AddLevelRow puts its hint, takes the spare width, so captions and editors stay
  // together at the left.
  grid->setColumnStretch(2, 1);
  return grid;
}

void MakeButtonRow(QGridLayout* grid, int row, QPushButton* main, QPushButton* cancel) {
  // Uses two grid rows: the given one stays empty and stretches, pushing the buttons to the bottom
  // in the next. Row 5 puts them in row 6, so the caller must leave both free.
  grid->setRowStretch(row, 1);
  auto* h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(main);
  h->addWidget(cancel);
  grid->addLayout(h, row + 1, 0, 1, 3);
}

TSideTiles MakeSideTiles(QWidget& page, QGridLayout& grid, int row, const char* sellName, const char* buyName,
                         const char* sellPriceName, const char* buyPriceName) {
  TSideTiles t;
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(10);
  // Sell comes first and so stands at the left. Qt makes radio buttons exclusive only among
  // siblings, and each of these has its own tile as parent, so the pair excludes one another only
  // once the caller groups them.
  for (bool sell : {true, false}) {
    QFrame* tile = MakePriceTile(&page, sell);
    auto* v = new QVBoxLayout(tile);
    v->setContentsMargins(10, 6, 10, 8);
    auto* radio = new QRadioButton(Utf(sell ? "卖出" : "买入"), tile);
    radio->setObjectName(sell ? sellName : buyName);
    radio->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    auto* price = new QLabel(tile);
    price->setObjectName(sell ? sellPriceName : buyPriceName);
    price->setMinimumHeight(34);
    StylePriceLabel(*price, sell);
    v->addWidget(radio);
    v->addWidget(price);
    tiles->addWidget(tile);
    (sell ? t.Sell : t.Buy) = radio;
    (sell ? t.SellPrice : t.BuyPrice) = price;
  }
  grid.addLayout(tiles, row, 0, 1, 3);
  return t;
}

TOrderHeader BuildOrderHeader(QWidget& dialog, QVBoxLayout& root) {
  TOrderHeader h;
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->addWidget(MakeCaption("Label21", "商品:", &dialog), 0, 0);
  h.cmbPro = MakeCombo("cmbPro", &dialog);
  h.cmbPro->setMinimumWidth(150);
  grid->addWidget(h.cmbPro, 0, 1);
  grid->addWidget(MakeCaption("Label22", "类型:", &dialog), 0, 2);
  h.cmbType = MakeCombo("cmbType", &dialog);
  grid->addWidget(h.cmbType, 0, 3);
  h.lblTradeType = new QLabel(&dialog);
  h.lblTradeType->setObjectName(QStringLiteral("lblTradeType"));
  h.lblTradeType->setProperty("role", "heading");
  grid->addWidget(h.lblTradeType, 1, 1);
  h.Label11 = MakeCaption("Label11", "账号:", &dialog);
  // Of the header's three captions only this one carries kNoTranslateTag and is handed back to the
  // caller.
  SetObjectTag(*h.Label11, kNoTranslateTag);
  grid->addWidget(h.Label11, 1, 2);
  h.Label20 = new QLabel(&dialog);
  h.Label20->setObjectName(QStringLiteral("Label20"));
  h.Label20->setTextFormat(Qt::PlainText);
  grid->addWidget(h.Label20, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  root.addLayout(grid);
  return h;
}

void PlaceInGrid(QGridLayout& grid, QWidget* widget, int row, int column) { grid.addWidget(widget, row, column); }

// The widgets become children of the page, so the grid has to be that page's layout.
TLevelRow AddLevelRow(QGridLayout& grid, int row, QWidget* page, const char* checkName, const char* checkUtf8,
                      const char* editorName, const char* hintName) {
  TLevelRow r;
  r.Check = MakeCheck(checkName, checkUtf8, page);
  r.Editor = MakePriceEditor(editorName, page);
  r.Hint = MakeHint(hintName, page);
  grid.addWidget(r.Check, row, 0);
  grid.addWidget(r.Editor, row, 1);
  grid.addWidget(r.Hint, row, 2);
  return r;
}

void AddCaption(QGridLayout& grid, int row, QWidget* page, const char* captionName, const char* captionUtf8) {
  grid.addWidget(MakeCaption(captionName, captionUtf8, page), row, 0);
}
