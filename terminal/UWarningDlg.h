// The market-entry agreement: the program folder's "confirm.rtf", read by the
// bounded rich-text reader and shown in a viewer that loads nothing.
#pragma once

#include "foundation/ProgramNames.h"
#include "terminal/UBaseDlgEx.h"

class QLabel;
class TSafeTextBrowser;

class TfrmWarningDlg : public TfrmBaseDlgEx {
 public:
  explicit TfrmWarningDlg(TAppDM& appDM, QWidget* parent = nullptr);

  // Runs the dialog modally.
  void Execute();

  QLabel* Label1;
  TSafeTextBrowser* edtContent;
};
