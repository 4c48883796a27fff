// The seven fields of a practice-account registration, valid by default; a
// test changes the one it is about and fills the dialog.
#pragma once

#include <QLineEdit>
#include <QString>

#include "terminal/UCustRegister.h"

struct TRegistrationFields {
  const char* name = " 张三 ";
  const char* area = "上海";
  const char* id = "11010119900101123X";
  const char* mail = "a@example.com";
  const char* address = " 南京路 1 号 ";
  const char* tel = "1234-567";
  const char* mobile = "13800000000";
  void Fill(TfrmCustRegister& d) const {
    d.Edit1->setText(QString::fromUtf8(name));
    d.Edit3->setText(QString::fromUtf8(area));
    d.Edit2->setText(QString::fromUtf8(id));
    d.Edit6->setText(QString::fromUtf8(mail));
    d.Edit7->setText(QString::fromUtf8(address));
    d.Edit4->setText(QString::fromUtf8(tel));
    d.Edit5->setText(QString::fromUtf8(mobile));
  }
};
