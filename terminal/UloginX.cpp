/*
 * Lets the user log in and loads the session data before the main window exists. The constructor
 * builds the controls, then FormCreate fills them from the distribution record and the saved
 * configuration. BitBtn4Click checks the input, copies the proxy settings into the configuration,
 * logs in, saves the choices and loads the data; the dialog is accepted when both login and load
 * succeed. While that runs m_Busy blocks the handlers and closing. The combo boxes work by index,
 * so the order of their items carries meaning.
 */
#include "terminal/UloginX.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QWindow>

#include <algorithm>

#include "terminal/ClickLabel.h"
#include "foundation/DebugLog.h"
#include "foundation/ui/DialogRunner.h"
#include "foundation/FileUtil.h"
#include "terminal/FormTranslation.h"
#include "foundation/GbkText.h"
#include "terminal/LoginRules.h"
#include "terminal/OrderDialogParts.h"
#include "foundation/ProgramNames.h"
#include "foundation/MessageBoxService.h"
#include "foundation/WebAddress.h"
#include "foundation/SoundPlayer.h"
#include "foundation/TextUtils.h"
#include "client/UAppDM.h"
#include "client/UClientConfig.h"
#include "terminal/UCustRegister.h"
#include "records/USYSResources.h"
#include "records/USoftDistribution.h"
#include "terminal/UTerminalLook.h"
#include "terminal/UWarningDlg.h"
#include "foundation/ui/ColorConvert.h"

namespace {

constexpr int kCloseSize = 17;
constexpr int kCloseMargin = 6;
// Name of the dynamic property that records whether a label is marked, so HasAttention need not
// compare colours.
const char* const kAttentionProperty = "dexaroAttention";

// Form geometry: two columns of fields below the band, the links and check
// boxes to their right, the home page and the login button at the bottom.
constexpr int kCaptionLeft = 40;
constexpr int kCaptionWidth = 72;
constexpr int kFieldLeft = 116;
constexpr int kFieldWidth = 176;
constexpr int kRowHeight = 26;
constexpr int kFirstRow = 144;
constexpr int kRowStep = 32;
constexpr int kSideLeft = 324;
constexpr int kSideWidth = 160;

// Top of a field row counted from 0: row 3 lies at 144 + 3 * 32 = 240.
int RowTop(int row) { return kFirstRow + row * kRowStep; }

// Returns the pointer it was given, with its own type, so a control can be made, named and stored
// in one expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QString Gbk(const std::string& text) { return GbkToQString(text); }

void SetLinkLook(QLabel& label, std::uint32_t color) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, TColorToQColor(color));
  label.setPalette(palette);
  QFont font = label.font();
  font.setUnderline(true);
  label.setFont(font);
}

}  // namespace

TfrmLoginX::TfrmLoginX(TAppDM& appDM, QWidget* parent) : QDialog(parent), m_AppDM(appDM) {
  setObjectName(QStringLiteral("frmLoginX"));
  SetObjectTag(*this, kNoTranslateTag);
  // Without a system frame the window has no title bar, so Image2 serves as the close button and
  // the mouse handlers below move the window.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(kLoginWidth, kLoginHeight);
  BuildControls();
  // Needs the fixed size set above, as rect() supplies the half width and height that are
  // subtracted from the centre of the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Comes last because it fills the controls that BuildControls has made.
  FormCreate();
}

void TfrmLoginX::BuildControls() {
  // Made first and as large as the window: later siblings are stacked above it, so it stays the
  // background.
  Image1 = Named(new QLabel(this), "Image1");
  Image1->setGeometry(0, 0, kLoginWidth, kLoginHeight);
  Image1->setScaledContents(true);
  Image1->setPixmap(AppPicture(QStringLiteral("login_background")));
  Image2 = Named(new TClickLabel({}, this), "Image2");
  Image2->setGeometry(kLoginWidth - kCloseSize - kCloseMargin, kCloseMargin, kCloseSize, kCloseSize);
  Image2->setPixmap(AppPicture(QStringLiteral("login_close")));
  Image2->setToolTip(Utf("关闭"));

  lblTitle = Named(new QLabel(this), "lblTitle");
  SetObjectTag(*lblTitle, kNoTranslateTag);
  // The title comes from the distribution record; plain text keeps characters such as "<" from
  // being read as markup.
  lblTitle->setTextFormat(Qt::PlainText);
  lblTitle->setGeometry(28, 34, 260, 40);
  QFont titleFont = lblTitle->font();
  titleFont.setPointSize(20);
  titleFont.setBold(true);
  lblTitle->setFont(titleFont);
  lblTitle->setStyleSheet(QStringLiteral("color: #f0f0f0;"));

  const auto caption = [this](const char* name, const char* text, int row) {
    auto* label = Named(new QLabel(Utf(text), this), name);
    label->setGeometry(kCaptionLeft, RowTop(row), kCaptionWidth, kRowHeight);
    return label;
  };
  const auto combo = [this](const char* name, int row) {
    auto* box = Named(new QComboBox(this), name);
    box->setGeometry(kFieldLeft, RowTop(row), kFieldWidth, kRowHeight);
    return box;
  };
  Label1 = caption("Label1", "选择语言", 0);
  cmblanguage = combo("cmblanguage", 0);
  // The order is fixed: LanguageName maps index 1 and 2 to the Chinese languages and the rest to
  // English. These texts are also what the configuration stores and FormCreate searches for.
  cmblanguage->addItems({QStringLiteral("English"), Utf("简体中文"), Utf("繁體中文")});
  Label2 = caption("Label2", "帐号类型", 1);
  cmbtype = combo("cmbtype", 1);
  // Index 0 is the practice account and 1 the live one; cmblanguageChange rewrites the texts at
  // these positions, and the index goes to the login as the type.
  cmbtype->addItems({Utf("模拟账户"), Utf("实盘账户")});
  Label3 = caption("Label3", "用户账户", 2);
  cmbUser = combo("cmbUser", 2);
  cmbUser->setEditable(true);
  // Keeps the list to the remembered users: a typed account id is not added when Enter is pressed.
  cmbUser->setInsertPolicy(QComboBox::NoInsert);
  Label10 = caption("Label10", "用户密码", 3);
  edtPwd = Named(new QLineEdit(this), "edtPwd");
  edtPwd->setEchoMode(QLineEdit::Password);
  edtPwd->setGeometry(kFieldLeft, RowTop(3), kFieldWidth, kRowHeight);

  Label4 = Named(new TClickLabel(Utf("注册模拟帐号"), this), "Label4");
  Label4->setGeometry(kSideLeft, RowTop(0), kSideWidth, kRowHeight);
  Label13 = Named(new TClickLabel(Utf("网络设置"), this), "Label13");
  Label13->setGeometry(kSideLeft, RowTop(1), kSideWidth, kRowHeight);
  chbRemind = Named(new QCheckBox(Utf("记住我?"), this), "chbRemind");
  chbRemind->setChecked(true);
  chbRemind->setGeometry(kSideLeft, RowTop(2), kSideWidth, kRowHeight);
  // The box has no text of its own. The label beside it is a separate link, so a click on the
  // words opens the agreement instead of ticking the box.
  chbConfirm = Named(new QCheckBox(this), "chbConfirm");
  chbConfirm->setGeometry(kSideLeft, RowTop(3), 20, kRowHeight);
  lblConfirm = Named(new TClickLabel(Utf("同意入市协议"), this), "lblConfirm");
  lblConfirm->setGeometry(kSideLeft + 22, RowTop(3) + 2, kSideWidth - 22, kRowHeight - 4);
  lblConfirm->setContentsMargins(3, 0, 3, 0);
  QFont confirmFont = lblConfirm->font();
  confirmFont.setUnderline(true);
  lblConfirm->setFont(confirmFont);
  SetLinkLook(*Label4, kLookHighlight);
  SetLinkLook(*Label13, kLookHighlight);

  lblHomePage = Named(new TClickLabel({}, this), "lblHomePage");
  SetObjectTag(*lblHomePage, kNoTranslateTag);
  lblHomePage->setTextFormat(Qt::PlainText);
  lblHomePage->setGeometry(kCaptionLeft, 282, 250, 22);
  // Blue comes first in these values, so this is the light blue #8fb4d9.
  SetLinkLook(*lblHomePage, 0x00D9B48F);
  BitBtn4 = Named(new QPushButton(Utf("登录"), this), "BitBtn4");
  // Enter in the account or password field presses this button.
  BitBtn4->setDefault(true);
  BitBtn4->setGeometry(kSideLeft, 276, kSideWidth, 32);
  StyleMainButton(*BitBtn4);
  BitBtn4->setStyleSheet(
      QStringLiteral("QPushButton { background: #ffa313; color: #1a1a1a; border: 1px solid #ffb84a;"
                     " border-radius: 3px; font-weight: bold; }"
                     "QPushButton:hover { background: #ffb43d; }"
                     "QPushButton:pressed { background: #e08e0b; }"
                     "QPushButton:disabled { background: #5a4a2c; color: #9a9a9a; border-color: #5a4a2c; }"));
  ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1");
  ProgressBar1->setGeometry(1, kLoginHeight - 7, kLoginWidth - 2, 6);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();

  // Made after the other controls so that the panel lies above those it overlaps, and before the
  // connections because AdvGlowButton2 is created in it.
  BuildNetworkPanel();

  connect(cmblanguage, &QComboBox::currentIndexChanged, this, [this] { cmblanguageChange(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(Label13, &TClickLabel::clicked, this, [this] { BitBtn1Click(); });
  connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(Label4, &TClickLabel::clicked, this, [this] { Label4Click(); });
  connect(lblHomePage, &TClickLabel::clicked, this, [this] { lblHomePageClick(); });
  connect(lblConfirm, &TClickLabel::clicked, this, [this] { lblConfirmClick(); });
  connect(Image2, &TClickLabel::clicked, this, [this] { Image2Click(); });
  // Account ids are typed in capitals (ASCII letters only).
  connect(cmbUser->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited reports typing but not setText, so the correction below does not call this
    // handler again.
    QString upper = text;
    for (QChar& c : upper)
      if (c >= u'a' && c <= u'z') c = QChar(static_cast<char16_t>(c.unicode() - u'a' + u'A'));
    if (upper == text) return;
    QLineEdit* edit = cmbUser->lineEdit();
    // setText moves the cursor to the end. The capitals have the same length, so the old position
    // still fits: a letter typed in the middle leaves the cursor right behind it.
    const int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(cursor);
  });
}

void TfrmLoginX::BuildNetworkPanel() {
  pnOption = Named(new QWidget(this), "pnOption");
  pnOption->setAutoFillBackground(true);
  pnOption->setGeometry(0, kLoginPanelTop, kLoginWidth, kLoginHeight - kLoginPanelTop - 1);
  auto* grid = new QGridLayout(pnOption);
  grid->setContentsMargins(kCaptionLeft, 4, 32, 10);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(3, 2);
  // Each logical column takes two grid columns, label then field: column 1 puts its label in grid
  // column 2 and its field in 3.
  const auto field = [grid, this](int row, int column, const char* name, const char* text, QWidget* widget) {
    grid->addWidget(Named(new QLabel(Utf(text), pnOption), name), row, column * 2);
    grid->addWidget(widget, row, column * 2 + 1);
  };
  ComboBox1 = Named(new QComboBox(pnOption), "ComboBox1");
  ComboBox1->addItems(
      {QStringLiteral("None"), QStringLiteral("HTTP"), QStringLiteral("SOCKS4"), QStringLiteral("SOCKS5")});
  field(0, 0, "Label5", "代理类型", ComboBox1);
  Edit1 = Named(new QLineEdit(pnOption), "Edit1");
  field(1, 0, "Label6", "代理地址", Edit1);
  Edit2 = Named(new QLineEdit(pnOption), "Edit2");
  field(1, 1, "Label7", "端口", Edit2);
  Edit3 = Named(new QLineEdit(pnOption), "Edit3");
  field(2, 0, "Label8", "用户名", Edit3);
  Edit4 = Named(new QLineEdit(pnOption), "Edit4");
  Edit4->setEchoMode(QLineEdit::Password);
  field(2, 1, "Label9", "密码", Edit4);
  cmbNet = Named(new QComboBox(pnOption), "cmbNet");
  // The index is handed to the login as the line, with 0 for automatic.
  cmbNet->addItems({Utf("自动选择"), Utf("电信线路"), Utf("联通线路")});
  field(3, 0, "Label11", "网络线路", cmbNet);
  cmbServer = Named(new QComboBox(pnOption), "cmbServer");
  field(3, 1, "Label12", "服务器", cmbServer);
  AdvGlowButton2 = Named(new QPushButton(Utf("确定"), pnOption), "AdvGlowButton2");
  // Keeps this button from becoming the dialog's default, so Enter goes on meaning login.
  AdvGlowButton2->setAutoDefault(false);
  grid->addWidget(AdvGlowButton2, 4, 3, Qt::AlignRight);
  pnOption->hide();
}

void TfrmLoginX::FormCreate() {
  TSoftDistribution& dist = m_AppDM.SoftDistribution();
  TClientConfig& config = m_AppDM.ClientConfig();
  // 1-2. The panel's place; no registration link when the company offers none.
  pnOption->move(0, kLoginPanelTop);
  // Label4Click handles the other values: 1 opens a web page, the rest open the registration
  // dialog.
  if (dist.UserRegType == 2) Label4->hide();
  // 3. The company's own picture, when there is one that loads.
  const std::string picture = JoinPath({GetAppDir(), kLoginPictureFile});
  if (FileExists(picture)) {
    QPixmap own;
    // A picture that does not load leaves the built-in background and the title label in place.
    if (own.load(QString::fromStdString(picture))) {
      Image1->setPixmap(own);
      lblTitle->hide();  // the company's picture carries its own name
    }
  }
  // 4. Title and home page.
  const QString title = Gbk(dist.SoftName);
  QGuiApplication::setApplicationDisplayName(title);
  setWindowTitle(title);
  lblTitle->setText(title);
  lblHomePage->setText(Gbk(dist.CompHomepage));
  // 5. Server list: item i is group ServerListGroups(dist)[i].
  {
    const QSignalBlocker blocker(cmbServer);
    cmbServer->clear();
    // The items must be added in this order, because BitBtn4Click turns the chosen index back into
    // a group through the same list.
    for (int group : ServerListGroups(dist))
      cmbServer->addItem(group == 0 ? Utf("自动选择") : Gbk(ServerGroupOf(dist, group).Name));
    cmbServer->setCurrentIndex(ServerListItemOfGroup(dist, config.LastServer));
  }
  // 6. Language (an unknown text selects Simplified Chinese), then its texts.
  {
    // Blocked so that the choice does not run cmblanguageChange by itself; the call after this
    // block then runs it once, also when the index did not change.
    const QSignalBlocker blocker(cmblanguage);
    const int index = cmblanguage->findText(Gbk(config.Language));
    cmblanguage->setCurrentIndex(index >= 0 ? index : 1);
  }
  cmblanguageChange();
  // 7-9. Account type, remembered users, proxy settings, last user.
  cmbtype->setCurrentIndex(std::clamp<int>(config.LastUserType, 0, cmbtype->count() - 1));
  cmbUser->clear();
  for (const std::string& user : config.UserList) cmbUser->addItem(Gbk(user));
  Edit1->setText(Gbk(config.ProxyHost));
  Edit2->setText(QString::number(config.ProxyPort));
  Edit3->setText(Gbk(config.ProxyUser));
  Edit4->setText(Gbk(config.ProxyPassword));
  if (cmbUser->count() > 0) {
    // The combo box shows its first item by itself once it has items. So when no last user was
    // saved, or it is not in the list, the field is emptied rather than offering someone else's
    // account.
    const int index = config.LastUser.empty() ? -1 : cmbUser->findText(Gbk(config.LastUser));
    if (index >= 0) cmbUser->setCurrentIndex(index);
    else cmbUser->setEditText({});
  }
  // 10. No agreement file: nothing to confirm.
  if (!FileExists(JoinPath({GetAppDir(), kAgreementFile}))) {
    lblConfirm->hide();
    chbConfirm->hide();
  }
  // Proxy type and line always start at None and automatic.
  ComboBox1->setCurrentIndex(0);
  cmbNet->setCurrentIndex(0);
}

// Goes by the index and not by the shown text; no selection (-1) counts as English.
std::string TfrmLoginX::LanguageName() const {
  switch (cmblanguage->currentIndex()) {
    case 1: return kLanguageSimplified;
    case 2: return kLanguageTraditional;
    default: return kLanguageEnglish;
  }
}

// Loads the texts of the chosen language and applies them to the open form, so a change is seen at
// once without a restart.
void TfrmLoginX::cmblanguageChange() {
  TSYSResources& resources = m_AppDM.SYSResources();
  resources.CollectionFile = JoinPath({GetAppDir(), LanguageName() + kLanguageFileExt});
  // A missing or unreadable file leaves the built-in texts.
  static_cast<void>(resources.LoadFromFile());
  TranslateForm(resources, *this);
  // Just the texts of the two items are replaced; the index is put back afterwards because the
  // login takes the account type from it.
  const int type = cmbtype->currentIndex();
  cmbtype->setItemText(0, Gbk(resources.GetText("", "PRACTICE", "模拟账户"_gbk)));
  cmbtype->setItemText(1, Gbk(resources.GetText("", "LIVE", "实盘账户"_gbk)));
  cmbtype->setCurrentIndex(type);
}

bool TfrmLoginX::HasAttention(const QLabel& label) { return label.property(kAttentionProperty).toBool(); }

// Marks a label with a coloured text on a filled chip, or takes the mark away.
void TfrmLoginX::SetAttention(QLabel& label, bool on) {
  label.setProperty(kAttentionProperty, on);
  QPalette palette = label.palette();
  if (on) {
    palette.setColor(QPalette::WindowText, TColorToQColor(kLoginAttentionColor));
    palette.setColor(QPalette::Window, TColorToQColor(kLoginAttentionChip));
  } else {
    // Label3 is not marked by the code here, so its colour serves as the normal one. The chip
    // colour may stay in the palette, as it is not painted once the background fill is off.
    palette.setColor(QPalette::WindowText, Label3->palette().color(QPalette::WindowText));
  }
  label.setPalette(palette);
  label.setAutoFillBackground(on);
}

// Locks the form during login and load. The flag is needed besides the disabled controls, because
// Esc or a close request from the system does not pass through them. Disabling pnOption disables
// all the fields inside it.
void TfrmLoginX::SetBusy(bool busy) {
  m_Busy = busy;
  for (QWidget* w :
       {static_cast<QWidget*>(BitBtn4), static_cast<QWidget*>(cmblanguage), static_cast<QWidget*>(cmbtype),
        static_cast<QWidget*>(cmbUser), static_cast<QWidget*>(edtPwd), static_cast<QWidget*>(chbRemind),
        static_cast<QWidget*>(chbConfirm), static_cast<QWidget*>(lblConfirm), static_cast<QWidget*>(Label4),
        static_cast<QWidget*>(lblHomePage), static_cast<QWidget*>(Label13), static_cast<QWidget*>(Image2), pnOption})
    w->setEnabled(!busy);
}

void TfrmLoginX::BitBtn4Click() {
  if (m_Busy) return;
  // 1. Attention colours off.
  SetAttention(*Label10, false);
  SetAttention(*lblConfirm, false);
  MarkFault(*Edit2, false);
  // 2. A password is needed.
  const std::string password = Trim(QStringToGbk(edtPwd->text()));
  if (password.empty()) {
    SetAttention(*Label10, true);
    edtPwd->setFocus();
    return;
  }
  // 3. The agreement must be confirmed when there is one.
  if (chbConfirm->isVisibleTo(this) && !chbConfirm->isChecked()) {
    SetAttention(*lblConfirm, true);
    chbConfirm->setFocus();
    const std::string sound = JoinPath({GetAppDir(), kWarningSoundFile});
    if (FileExists(sound)) PlaySoundFile(sound);
    return;
  }
  // 4. The proxy settings. The port is checked before anything is taken
  // over, so a bad port leaves the configuration as it was.
  std::int32_t port = 0;
  if (!ValidProxyPort(Edit2->text(), port)) {
    // The port field lies in the panel, which may be closed; it must be open for the mark and the
    // focus to be seen.
    pnOption->show();
    MarkFault(*Edit2, true);
    Edit2->setFocus();
    return;
  }
  TClientConfig& config = m_AppDM.ClientConfig();
  // The index is stored as the proxy type: 0 none, 1 HTTP, 2 SOCKS4, 3 SOCKS5.
  config.ProxyIs = ComboBox1->currentIndex();
  config.ProxyHost = QStringToGbk(Edit1->text());
  config.ProxyPort = port;
  config.ProxyUser = QStringToGbk(Edit3->text());
  config.ProxyPassword = QStringToGbk(Edit4->text());

  // 5-6. The login, with the chosen group tried first.
  int group = ServerGroupOfItem(ServerListGroups(m_AppDM.SoftDistribution()), cmbServer->currentIndex());
  // No selection gives -1, which becomes 0, the automatic line.
  int line = std::max(0, cmbNet->currentIndex());
  const std::string user = Trim(QStringToGbk(cmbUser->currentText()));
  const int type = cmbtype->currentIndex();
  // Turns null if the window is destroyed during the login or the load. After each of the two
  // calls it is tested before any member is touched.
  QPointer<TfrmLoginX> self(this);
  SetBusy(true);
  std::string errText;
  const bool loggedIn = m_AppDM.Login(user, password, type, line, group, errText);
  if (!self) return;
  if (!loggedIn) {
    // 7. Refused or out of reach.
    SetBusy(false);
    ShowInfo(this, errText);
    edtPwd->setFocus();
    return;
  }
  // 8. The choices, with the group and line the login used.
  config.Language = QStringToGbk(cmblanguage->currentText());
  config.LastUserType = type;
  // Without the tick an empty name is saved, and the next start then shows an empty account field.
  config.LastUser = chbRemind->isChecked() ? user : std::string();
  config.LastServer = group;
  config.LastNet = line;
  // A failed save is logged and the login goes on; the choices are then merely not kept.
  if (!config.SaveUserConfig()) WriteLogFmt("TfrmLoginX: %s could not be written", kUserConfigFile);
  // 9. The load after login, with the progress bar.
  const bool loaded = m_AppDM.LoadSessionData(
      errText, [this](TAppDM*, int maximum) { LoadSessionStart(maximum); }, [this](TAppDM*) { LoadSessionDone(); },
      [this](TAppDM*, int step) { LoadSessionStep(step); });
  if (!self) return;
  // Unlocked on both outcomes, so that after a failed load the user can try again or close the
  // window.
  SetBusy(false);
  if (loaded) {
    done(QDialog::Accepted);
    return;
  }
  // A failed load may have stopped with the bar still showing.
  ProgressBar1->hide();
  ShowInfo(this, errText);
}

// Sets the scale for LoadSessionStep: with a maximum of 8, step 2 fills a quarter of the bar. A
// maximum of 0 makes Qt show a moving bar without a value.
void TfrmLoginX::LoadSessionStart(int maximum) {
  ProgressBar1->setRange(0, maximum);
  ProgressBar1->show();
  ProgressBar1->setValue(0);
}

void TfrmLoginX::LoadSessionStep(int step) { ProgressBar1->setValue(step); }

void TfrmLoginX::LoadSessionDone() { ProgressBar1->hide(); }

// Both the network link and the panel's own button come here, so one opens the panel and either
// closes it. The values need no saving on close, as BitBtn4Click reads the fields directly.
void TfrmLoginX::BitBtn1Click() { pnOption->setVisible(!pnOption->isVisible()); }

void TfrmLoginX::Label4Click() {
  if (m_Busy) return;
  const TSoftDistribution& dist = m_AppDM.SoftDistribution();
  if (dist.UserRegType == 1) {
    OpenUrl(dist.UserRegUrl);
    return;
  }
  TfrmCustRegister registration(m_AppDM, this);
  std::string id;
  // On success the new id is entered for the user, but the login itself still has to be started. A
  // cancelled registration leaves the fields alone.
  if (registration.ExecuteRegistration(m_AppDM.ClientTrading(), id)) {
    // The new account's password is its id.
    cmbtype->setCurrentIndex(kAccountPractice);
    cmbUser->setEditText(Gbk(id));
    edtPwd->setText(Gbk(id));
  }
}

void TfrmLoginX::lblHomePageClick() {
  if (m_Busy) return;
  OpenUrl(m_AppDM.SoftDistribution().CompHomepage);
}

void TfrmLoginX::lblConfirmClick() {
  if (m_Busy) return;
  // Built anew for each click, so the file is read again each time. Reading the agreement does not
  // tick chbConfirm; the user has to do that.
  TfrmWarningDlg agreement(m_AppDM, this);
  agreement.Execute();
}

void TfrmLoginX::Image2Click() { reject(); }

bool TfrmLoginX::ExecuteLogin() { return RunDialog(*this) == QDialog::Accepted; }

// Esc and the close picture both end here, so this one test keeps them from closing the window in
// the middle of a login.
void TfrmLoginX::reject() {
  if (m_Busy) return;
  QDialog::reject();
}

void TfrmLoginX::closeEvent(QCloseEvent* event) {
  // Refuses a close request from the window system while busy.
  if (m_Busy) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmLoginX::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && InLoginDragBand(at, width(), Image2->geometry())) {
    QWindow* window = windowHandle();
    // When the platform takes over the move, m_Dragging stays false and the move handler below has
    // nothing to do.
    if (window && window->startSystemMove()) return;
    // The platform does not move windows itself (offscreen): follow the mouse.
    m_Dragging = true;
    // The distance from the window's corner to the mouse, kept constant while dragging. With the
    // window at (100, 100) and a press at (150, 120) it is (50, 20); moving the mouse to (160,
    // 130) puts the window at (110, 110).
    m_DragOffset = event->globalPosition().toPoint() - pos();
    return;
  }
  QDialog::mousePressEvent(event);
}

void TfrmLoginX::mouseMoveEvent(QMouseEvent* event) {
  if (m_Dragging) {
    move(event->globalPosition().toPoint() - m_DragOffset);
    return;
  }
  QDialog::mouseMoveEvent(event);
}

void TfrmLoginX::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared on the release of any button, also when no drag was going on.
  m_Dragging = false;
  QDialog::mouseReleaseEvent(event);
}
