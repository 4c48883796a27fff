/*
 * Lets the user enter a text with its colour and size in a small modal dialog. The widgets
 * themselves hold the state: PrepareText loads them, the colour picker writes its choice back to
 * the swatch m_FColor, and ExecuteText reads all three once the dialog is accepted. Callers pass
 * text as GBK bytes, converted to and from QString at the edges.
 */
#include "chart/AddString.h"

#include <QColorDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "chart/FlatGP.h"
#include "foundation/GbkText.h"
#include "foundation/ui/ColorConvert.h"
#include "foundation/ui/DialogRunner.h"

TAddStr::TAddStr(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AddStr"));
  setWindowTitle(QStringLiteral("添加文字"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The children sit at absolute coordinates with no layout, so the window must not be resized.
  setFixedSize(kWidth, kHeight);

  m_Memo1 = new QPlainTextEdit(this);
  m_Memo1->setObjectName(QStringLiteral("Memo1"));
  m_Memo1->setGeometry(8, 8, kWidth - 16, 44);
  // Tab moves on to the next control instead of entering a tab character in the text.
  m_Memo1->setTabChangesFocus(true);

  m_Label1 = new QLabel(QStringLiteral("颜色"), this);
  m_Label1->setObjectName(QStringLiteral("Label1"));
  m_Label1->setGeometry(8, 60, 30, 22);

  m_FColor = new TFlatGP(this);
  m_FColor->setObjectName(QStringLiteral("FColor"));
  m_FColor->setGeometry(40, 62, 28, 17);
  m_FColor->SetFlatStyle(fsNone);
  m_FColor->SetEdgeBorders(kAllEdgeBorders);
  m_FColor->SetColorBorder(clGreen);
  m_FColor->SetColor(clRed);
  m_FColor->setCursor(Qt::PointingHandCursor);
  m_FColor->setToolTip(QStringLiteral("选择颜色"));

  m_Label2 = new QLabel(QStringLiteral("大小"), this);
  m_Label2->setObjectName(QStringLiteral("Label2"));
  m_Label2->setGeometry(86, 60, 30, 22);

  m_Edit1 = new QSpinBox(this);
  m_Edit1->setObjectName(QStringLiteral("Edit1"));
  m_Edit1->setGeometry(118, 59, 56, 22);
  // The range goes first because setValue clamps to the range in force.
  m_Edit1->setRange(kAddStrMinSize, kAddStrMaxSize);
  m_Edit1->setValue(kAddStrDefaultSize);

  m_FlatGP1 = new TFlatGP(this);
  m_FlatGP1->setObjectName(QStringLiteral("FlatGP1"));
  m_FlatGP1->setGeometry(kWidth - 8 - 84, 58, 84, 24);
  m_FlatGP1->SetCaption(QStringLiteral("确定"));
  m_FlatGP1->SetModalResult(QDialog::Accepted);
  m_FlatGP1->SetFlatX(FxTop);
  m_FlatGP1->SetBeginColor(clGray);
  m_FlatGP1->SetOverColor(clWhite);
  m_FlatGP1->SetFlatStyle(fsColor);
  m_FlatGP1->SetStretch(true);
  m_FlatGP1->SetEdgeBorders(kAllEdgeBorders);
  m_FlatGP1->SetColorBorder(clGreen);

  m_ColorDialog1 = new QColorDialog(this);
  m_ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));

  connect(m_FColor, &TFlatGP::clicked, this, &TAddStr::FColorClick);
}

// A size outside the spin box's range is clamped, so accepting the dialog untouched can return a
// different size from the one passed in.
void TAddStr::PrepareText(const std::string& text, TColor color, int size) {
  m_Memo1->setPlainText(GbkToQString(text));
  m_FColor->SetColor(color);
  m_Edit1->setValue(size);
  m_Memo1->setFocus();
}

// The arguments are both input and output, and stay untouched when the dialog is cancelled.
bool TAddStr::ExecuteText(std::string& text, TColor& color, int& size) {
  PrepareText(text, color, size);
  if (RunDialog(*this) != QDialog::Accepted) return false;
  text = Text();
  color = ChosenColor();
  size = FontSize();
  return true;
}

std::string TAddStr::Text() const { return QStringToGbk(m_Memo1->toPlainText()); }

TColor TAddStr::ChosenColor() const { return m_FColor->Color(); }

int TAddStr::FontSize() const { return m_Edit1->value(); }

void TAddStr::FColorClick() {
  // Opens on the swatch's present colour; cancelling leaves the swatch as it was.
  m_ColorDialog1->setCurrentColor(TColorToQColor(m_FColor->Color().Value));
  if (RunDialog(*m_ColorDialog1) != QDialog::Accepted) return;
  const QColor chosen = m_ColorDialog1->currentColor();
  if (chosen.isValid()) m_FColor->SetColor(TColor(QColorToTColor(chosen)));
}
