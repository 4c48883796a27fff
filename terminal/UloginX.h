// The login window: language, account type, account and password, the
// market-entry agreement, and (on its network panel) proxy, line and server
// group. A successful login saves the choices and runs the load after login
// with a progress bar; the window then closes with OK.
//
// The window has no frame: it is dragged by its top band and closed by its
// own close picture. While the login and the load run it refuses to close
// and takes no input, so no second login, registration or language reload can
// start inside the wait.
#pragma once

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class TAppDM;
class TClickLabel;

inline constexpr int kLoginWidth = 516;
inline constexpr int kLoginHeight = 324;
// Where the network panel sits.
inline constexpr int kLoginPanelTop = 140;
// The colour of a label that asks for attention ($00BBGGRR, a dark blue),
// shown on a light chip so that it reads on the dark form.
inline constexpr std::uint32_t kLoginAttentionColor = 5911553;
inline constexpr std::uint32_t kLoginAttentionChip = 0x0080D6FF;

class TfrmLoginX : public QDialog {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate (reads the saved choices and the
  // distribution record, loads the language file).
  explicit TfrmLoginX(TAppDM& appDM, QWidget* parent = nullptr);

  // Runs the window modally; true when the trader logged in and the account
  // data are loaded.
  bool ExecuteLogin();

  // True while the login or the load runs.
  bool Busy() const { return m_Busy; }

  // --- Controls -------------------------------------------------------------------
  QLabel* Image1;
  TClickLabel* Image2;
  QLabel* lblTitle;  // the application title over our own background
  QLabel* Label1;
  QComboBox* cmblanguage;
  QLabel* Label2;
  QComboBox* cmbtype;
  QLabel* Label3;
  QComboBox* cmbUser;
  QLabel* Label10;
  QLineEdit* edtPwd;
  QCheckBox* chbRemind;
  QCheckBox* chbConfirm;
  TClickLabel* lblConfirm;
  TClickLabel* Label4;
  TClickLabel* lblHomePage;
  TClickLabel* Label13;
  QPushButton* BitBtn4;
  QProgressBar* ProgressBar1;
  QWidget* pnOption;
  QComboBox* ComboBox1;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QComboBox* cmbNet;
  QComboBox* cmbServer;
  QPushButton* AdvGlowButton2;

  // --- Handlers -------------------------------------------------------------------
  void FormCreate();
  void cmblanguageChange();
  void BitBtn4Click();
  void BitBtn1Click();
  void Label4Click();
  void lblHomePageClick();
  void lblConfirmClick();
  void Image2Click();
  void LoadSessionStart(int maximum);
  void LoadSessionStep(int step);
  void LoadSessionDone();

  // Whether a label shows the attention colour.
  static bool HasAttention(const QLabel& label);

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void BuildControls();
  void BuildNetworkPanel();
  void SetBusy(bool busy);
  void SetAttention(QLabel& label, bool on);
  std::string LanguageName() const;

  TAppDM& m_AppDM;
  bool m_Busy = false;
  bool m_Dragging = false;
  QPoint m_DragOffset;
};
