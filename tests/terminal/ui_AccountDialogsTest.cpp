// The password, registration and agreement dialogs against the simulator.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "tests/support/LoggedInFixture.h"
#include "tests/support/RegistrationFields.h"

#include "foundation/ui/DialogRunner.h"
#include "foundation/FrameCompression.h"
#include "foundation/GbkText.h"
#include "simulator/SimDealing.h"
#include "simulator/SimFraming.h"
#include "records/UCustomers.h"
#include "terminal/GbkLengthValidator.h"
#include "terminal/OrderDialogParts.h"
#include "terminal/SafeTextBrowser.h"
#include "terminal/UAccountPwd.h"
#include "terminal/UCustRegister.h"
#include "terminal/UWarningDlg.h"

namespace {

// Both texts are eight characters long, so a plain character count could not tell them apart. In
// GBK the first takes 7 x 2 + 1 = 15 bytes and just fits the limit, while the second takes 8 x 2 =
// 16 and is refused.
TEST(GbkLengthValidator, CountsTwoBytesForAChineseCharacter) {
  TGbkLengthValidator v(15, nullptr);
  int pos = 0;
  QString fits = QString::fromUtf8("中文中文中文中a");
  QString longer = QString::fromUtf8("中文中文中文中文");
  EXPECT_EQ(v.validate(fits, pos), QValidator::Acceptable);
  EXPECT_EQ(v.validate(longer, pos), QValidator::Invalid);
  QLineEdit edit;
  // QLineEdit does not take ownership of a validator, so the edit is passed as its parent to have
  // it deleted along with it. With a limit of 4 bytes the third character would make 6, so that
  // insert is refused and the two earlier ones stay.
  edit.setValidator(new TGbkLengthValidator(4, &edit));
  for (const char* c : {"中", "文", "字"}) edit.insert(QString::fromUtf8(c));  // typed one by one
  EXPECT_EQ(edit.text(), QString::fromUtf8("中文"));
}

class AccountDialogs : public TLoggedInFixture {
 protected:
  // Bodies of a message id the dealing server received.
  std::vector<QByteArray> Bodies(std::int16_t msgId) {
    std::vector<QByteArray> out;
    for (const SimFrame& f : Host().Server.Received()) {
      // A payload that does not parse gives no message, so it must be tested before its id is
      // read. The bodies come back in the order of receipt.
      const auto m = SimParseTrade(f.Payload);
      if (f.Endpoint == 0 && m && m->MsgId == msgId) out.push_back(m->Body);
    }
    return out;
  }
};

// --- Password -----------------------------------------------------------------------

TEST_F(AccountDialogs, PasswordChecksThenSendsTheNewHash) {
  TfrmAccountPwd dlg(DM());
  dlg.show();
  SaveShot(dlg, "account_password");
  dlg.Edit1->setText("wrong");
  dlg.Edit2->setText("new1");
  dlg.Edit3->setText("new1");
  // The handler is called directly for the attempts that must fail locally; the count of received
  // messages further down covers them together.
  dlg.btnOk2Click();
  EXPECT_TRUE(IsMarkedFaulty(*dlg.Label1));
  // The old password in other letter case is accepted; the confirmation
  // compares the typed texts exactly.
  dlg.Edit1->setText(QString::fromStdString(std::string(kSimPracticePassword)).toUpper());
  // "NEW1" differs from "new1" in letter case alone, which is enough to mark both new-password
  // labels. The mark on Label1 from the first attempt must be gone, so a new attempt clears old
  // marks.
  dlg.Edit3->setText("NEW1");
  dlg.btnOk2Click();
  EXPECT_FALSE(IsMarkedFaulty(*dlg.Label1));
  EXPECT_TRUE(IsMarkedFaulty(*dlg.Label2));
  EXPECT_TRUE(IsMarkedFaulty(*dlg.Label3));
  // Two blank texts are equal, so the comparison cannot catch them; a separate check for an empty
  // new password has to.
  dlg.Edit2->setText("   ");
  dlg.Edit3->setText("   ");
  dlg.btnOk2Click();
  EXPECT_TRUE(IsMarkedFaulty(*dlg.Label2));
  EXPECT_EQ(Received(kSimMsgChangePassword), 0);

  // Surrounding spaces are dropped before the comparison and the hashing: " new1 " matches "new1",
  // and the body sent carries the hash of "new1".
  dlg.Edit2->setText(" new1 ");
  dlg.Edit3->setText("new1");
  QTest::mouseClick(dlg.btnOk2, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(Boxes().Infos.size(), 1u);
  EXPECT_EQ(Boxes().Infos[0], "修改密码成功。"_gbk);
  const auto bodies = Bodies(kSimMsgChangePassword);
  ASSERT_EQ(bodies.size(), 1u);
  const auto expected = MakePasswordBody(kSimPracticeCustId, 0, PasswordHash("new1"));
  // The length is passed explicitly, so the comparison covers the whole body even where it
  // contains zero bytes.
  EXPECT_EQ(bodies[0], QByteArray(expected.data(), static_cast<qsizetype>(expected.size())));

  // A second change in the same run: the new password is now the old one.
  TfrmAccountPwd again(DM());
  again.show();
  again.Edit1->setText("NEW1");
  again.Edit2->setText("third");
  again.Edit3->setText("third");
  again.btnOk2Click();
  EXPECT_EQ(again.result(), QDialog::Accepted);
}

TEST_F(AccountDialogs, RefusedPasswordChangeKeepsTheDialogOpen) {
  SimFault refuse;
  refuse.ErrorCode = 20006;
  // The refusal has to be scripted before the click, because btnOk2Click returns only after the
  // server's answer has been handled.
  Host().Dealing.ScriptReply(kSimMsgChangePassword, refuse);
  TfrmAccountPwd dlg(DM());
  dlg.show();
  dlg.Edit1->setText(kSimPracticePassword);
  dlg.Edit2->setText("abc");
  dlg.Edit3->setText("abc");
  dlg.btnOk2Click();
  ASSERT_EQ(Boxes().Infos.size(), 1u);
  EXPECT_EQ(Boxes().Infos[0], "修改密码失败"_gbk);
  EXPECT_TRUE(dlg.isVisible());
  // The button must be usable again after the refusal so that the user can retry in the same
  // dialog.
  EXPECT_TRUE(dlg.btnOk2->isEnabled());
}

// --- Registration --------------------------------------------------------------------

TEST_F(AccountDialogs, RegistrationFieldChecks) {
  struct Case {
    const char* what;
    TRegistrationFields fields;
    // A pointer to member names the label without a dialog, so the table can be built once and
    // applied to the new dialog of each case.
    QLabel* TfrmCustRegister::*label;
  };
  std::vector<Case> cases;
  // Each case starts from the default fields, which register successfully in the next test, and
  // spoils one of them. The marked label can therefore be traced to that field.
  cases.push_back({"blank name", {}, &TfrmCustRegister::Label1});
  cases.back().fields.name = "  ";
  cases.push_back({"17-character id", {}, &TfrmCustRegister::Label2});
  cases.back().fields.id = "11010119900101123";
  cases.push_back({"a Y in the id", {}, &TfrmCustRegister::Label2});
  // Seventeen digits and a Y make 18 characters, so the length is right and the letter itself must
  // be refused.
  cases.back().fields.id = "11010119900101123Y";
  cases.push_back({"6-digit phone", {}, &TfrmCustRegister::Label6});
  cases.back().fields.tel = "123456";
  cases.push_back({"blank address", {}, &TfrmCustRegister::Label9});
  cases.back().fields.address = " ";
  for (const Case& c : cases) {
    // A new dialog for each case keeps the marks of one case from satisfying the next.
    TfrmCustRegister dlg(DM());
    dlg.PrepareRegistration(DM().ClientTrading());
    dlg.show();
    c.fields.Fill(dlg);
    dlg.Button1Click();
    EXPECT_TRUE(IsMarkedFaulty(*(dlg.*c.label))) << c.what;
  }
  EXPECT_EQ(Received(kSimMsgRegister), 0);
}

TEST_F(AccountDialogs, RegistrationSucceedsOnceAndHandsOutTheId) {
  TfrmCustRegister dlg(DM());
  std::string id;
  bool ok = false;
  // The driver runs inside ExecuteRegistration in place of the modal loop, and what it returns
  // becomes the dialog's result.
  SetDialogDriverForTests([&](QDialog& d) {
    d.show();
    TRegistrationFields{}.Fill(dlg);
    SaveShot(d, "register");
    // A second click while the first waits for the server sends nothing.
    int clicks = 0;
    // The zero timer fires in the event loop that runs while the first click waits for its reply,
    // so the second click lands in the middle of the request. The counter proves that this
    // happened before the first click returned.
    QTimer::singleShot(0, &d, [&] {
      QTest::mouseClick(dlg.AdvGlowButton1, Qt::LeftButton);
      ++clicks;
    });
    QTest::mouseClick(dlg.AdvGlowButton1, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    return d.result();
  });
  ok = dlg.ExecuteRegistration(DM().ClientTrading(), id);
  // The driver holds references to locals of this test and has to be removed before they go out of
  // scope.
  SetDialogDriverForTests({});
  ASSERT_TRUE(ok) << (Boxes().Infos.empty() ? std::string("no box") : GbkToUtf8(Boxes().Infos[0]));
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(dlg.Edit8->text().toStdString(), id);
  EXPECT_EQ(dlg.Edit9->text().toStdString(), id);
  // After a success the button stays disabled, so one dialog cannot register a second account.
  EXPECT_FALSE(dlg.AdvGlowButton1->isEnabled());
  EXPECT_EQ(Received(kSimMsgRegister), 1);
  ASSERT_EQ(Boxes().Infos.size(), 1u);
  EXPECT_EQ(Boxes().Infos[0], "注册账户成功, 登录名: "_gbk + id + "  " + "密码: "_gbk + id);
  TCustomerItem sent;
  const auto bodies = Bodies(kSimMsgRegister);
  ASSERT_EQ(bodies.size(), 1u);
  ASSERT_TRUE(SimReadRecord(bodies[0], sent));
  EXPECT_EQ(sent.FirstName, "张三"_gbk);
  // The address is sent with its outer spaces, although an address of nothing but spaces is
  // refused by the field check.
  EXPECT_EQ(sent.Address, " 南京路 1 号 "_gbk);
  EXPECT_EQ(sent.itype, 0);
  EXPECT_EQ(sent.bCanFund, 1);
  EXPECT_EQ(sent.bCanTrade, 1);
}

TEST_F(AccountDialogs, ClosedRegistrationShowsTheFixedText) {
  Host().Dealing.SetRegistrationOpen(false);
  TfrmCustRegister dlg(DM());
  dlg.PrepareRegistration(DM().ClientTrading());
  dlg.show();
  TRegistrationFields{}.Fill(dlg);
  dlg.Button1Click();
  ASSERT_EQ(Boxes().Infos.size(), 1u);
  EXPECT_EQ(Boxes().Infos[0], "注册账户失败,请稍后再试."_gbk);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.AdvGlowButton1->isEnabled());
  std::string id;
  dlg.reject();
  // A refused registration has no account id, so the id field must still be empty after closing.
  EXPECT_TRUE(dlg.Edit8->text().isEmpty());
}

// --- Agreement --------------------------------------------------------------------

TEST_F(AccountDialogs, AgreementShowsTheFilesText) {
  QFile file(QString::fromStdString(File(kAgreementFile)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 x;}}{\\b \\'c8\\'eb\\'ca\\'d0\\'d0\\'ad\\'d2\\'e9}\\par "
      "<img src=\"x.png\"> \\'b5\\'da\\'d2\\'bb\\'cc\\'f5}");
  // The file is closed before the dialog is made, so its bytes are on disk when the dialog reads
  // them. Each two hex escapes form one GBK character: the eight in the bold group give the four
  // characters looked for first.
  file.close();
  TfrmWarningDlg dlg(DM());
  dlg.show();
  const QString text = dlg.edtContent->toPlainText();
  EXPECT_TRUE(text.contains(QString::fromUtf8("入市协议"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("第一条")));
  EXPECT_TRUE(text.contains("<img"));  // shown as text, never as a picture

  // A formatted agreement, for the picture.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(File(kAgreementFile))));
  ASSERT_TRUE(
      QFile::copy(QString(DEXARO_FIXTURES) + "/agreement/formatted.rtf", QString::fromStdString(File(kAgreementFile))));
  TfrmWarningDlg formatted(DM());
  formatted.show();
  EXPECT_TRUE(formatted.edtContent->toPlainText().contains(QString::fromUtf8("交易风险提示")));
  SaveShot(formatted, "agreement");
}

}  // namespace
