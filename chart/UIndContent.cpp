/*
 * Lets the user edit one indicator's definition as plain text and try whether it compiles. The
 * text arrives in GBK, is converted for the editor, and comes back through DefinitionText, which
 * both the compile button and the OK path use, so the text tested has the same form as the text
 * returned. Compiling is only a trial: each press uses a new engine, and OK hands back the text
 * whether or not it compiled.
 */
#include "chart/UIndContent.h"

#include <QFont>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>

#include <array>

#include "chart/formula/gongsi.h"
#include "foundation/GbkText.h"
#include "foundation/MessageBoxService.h"
#include "foundation/ui/DialogRunner.h"

namespace {

// The three arrays are parallel: position i in each belongs to sample bar i, so a bar added to one
// must be added to the others.
constexpr std::array<double, 6> kSampleClose = {0.191, 0.382, 0.5, 0.618, 0.809, 1.0};
constexpr std::array<double, 6> kSampleDate = {20120101, 20120101, 20120102, 20120103, 20120104, 20120105};
constexpr std::array<double, 6> kSampleTime = {1010, 1011, 1012, 1013, 1014, 1015};

// The editor's lines joined with CR LF, as the library keeps its texts.
std::string WithCrLf(const std::string& text) {
  // CR LF, a lone CR and a lone LF each become one CR LF: A LF B CR C gives A CR LF B CR LF C.
  // Scanning byte by byte works on GBK, as the second byte of a character is never CR or LF.
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // Consumes the LF of a CR LF pair; otherwise the next pass would turn it into a second line
      // break.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool CompileDefinitionTest(const std::string& text, const std::function<void(const std::string&)>& onMessage) {
  TGS engine;
  // Set before CompileText so that messages raised during the compile reach the caller.
  engine.OnShowMessage = onMessage;
  engine.SetSeriesData("Close", kSampleClose);
  engine.SetSeriesData("Date", kSampleDate);
  engine.SetSeriesData("Time", kSampleTime);
  return engine.CompileText(text);
}

TfrmIndContent::TfrmIndContent(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmIndContent"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(kWidth, kHeight);

  m_Content = new QPlainTextEdit(this);
  m_Content->setObjectName(QStringLiteral("mmConent"));
  m_Content->setGeometry(8, 8, kWidth - 16, kHeight - 16 - 34);
  m_Content->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_Content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_Content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  code.setPointSize(font().pointSize());
  m_Content->setFont(code);

  // y is 267; the editor runs from 8 to 259, which leaves 8 pixels above the buttons.
  const int y = kHeight - 8 - 26;
  m_Button1 = new QPushButton(QStringLiteral("编译"), this);
  m_Button1->setObjectName(QStringLiteral("Button1"));
  m_Button1->setGeometry(8, y, 80, 26);
  m_OK = new QPushButton(QStringLiteral("确定"), this);
  m_OK->setObjectName(QStringLiteral("btnOK"));
  m_OK->setGeometry(kWidth - 8 - 2 * 80 - 8, y, 80, 26);
  m_OK->setDefault(true);
  m_Cancel = new QPushButton(QStringLiteral("取消"), this);
  m_Cancel->setObjectName(QStringLiteral("btnCancel"));
  m_Cancel->setGeometry(kWidth - 8 - 80, y, 80, 26);

  connect(m_Button1, &QPushButton::clicked, this, &TfrmIndContent::Button1Click);
  connect(m_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmIndContent::PrepareDefinition(const std::string& caption, const std::string& text) {
  setWindowTitle(GbkToQString(caption));
  m_Content->setPlainText(GbkToQString(text));
  m_Content->setFocus();
}

// toPlainText separates lines with LF alone, hence the conversion.
std::string TfrmIndContent::DefinitionText() const { return WithCrLf(QStringToGbk(m_Content->toPlainText())); }

bool TfrmIndContent::EditDefinition(const std::string& caption, std::string& text) {
  PrepareDefinition(caption, text);
  if (RunDialog(*this) != QDialog::Accepted) return false;
  text = DefinitionText();
  return true;
}

void TfrmIndContent::Button1Click() {
  // A button press is no tick path: the engine's messages may open boxes.
  const bool compiled =
      CompileDefinitionTest(DefinitionText(), [this](const std::string& message) { ShowInfo(this, message); });
  ShowInfo(this, compiled ? "编译通过"_gbk : "代码错误"_gbk);
}
