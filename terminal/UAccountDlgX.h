// The account information window: the account's figures as the account
// record holds them when the window opens.
#pragma once

#include <map>
#include <string>

#include "terminal/UBaseDlgEx.h"

class QLineEdit;

class TfrmAccountDlgX : public TfrmBaseDlgEx {
 public:
  static constexpr int kWidth = 525;
  static constexpr int kHeight = 282;

  explicit TfrmAccountDlgX(TAppDM& appDM, QWidget* parent = nullptr);

  // Fills the edits from the customer record.
  void ShowAccountInfo();
  // The read-only edit of a field ("edtBalance", ...); nullptr for none.
  QLineEdit* Edit(const std::string& name) const;

 protected:
  // The figures stay those shown at opening.
  void TickUpdate(const TTickRecord& tick) override;

 private:
  std::map<std::string, QLineEdit*> m_Edits;
};
