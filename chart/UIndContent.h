// TfrmIndContent: the definition editor of one indicator. It shows the whole
// definition text (name, title, group, pane, INPUT lines, program, remark)
// and offers a compile test over a few sample bars.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

class TfrmIndContent : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 379;
  static constexpr int kHeight = 301;

  explicit TfrmIndContent(QWidget* parent = nullptr);

  // The caption and the text (GBK) the editor starts with.
  void PrepareDefinition(const std::string& caption, const std::string& text);
  // The editor's text (GBK, lines ended by CR LF).
  std::string DefinitionText() const;
  // PrepareDefinition, then the dialog; on OK text takes the editor's text
  // and the result is true.
  bool EditDefinition(const std::string& caption, std::string& text);

  // 编译: compiles the editor's text in a scratch engine over six sample bars
  // and shows "编译通过" or "代码错误". The engine's own messages (an
  // unsupported function, an empty program) are shown first.
  void Button1Click();

  QPlainTextEdit& mmConent() { return *m_Content; }
  QPushButton& Button1() { return *m_Button1; }
  QPushButton& btnOK() { return *m_OK; }
  QPushButton& btnCancel() { return *m_Cancel; }

 private:
  QPlainTextEdit* m_Content = nullptr;
  QPushButton* m_Button1 = nullptr;
  QPushButton* m_OK = nullptr;
  QPushButton* m_Cancel = nullptr;
};

// Compiles a definition text (GBK) in a scratch engine without parent over
// the sample series "Close", "Date" and "Time"; engine messages go to
// onMessage. True when it compiles.
bool CompileDefinitionTest(const std::string& text, const std::function<void(const std::string&)>& onMessage);
