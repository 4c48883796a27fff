// The one runner of modal windows. Every Execute… entry fills its dialog and
// hands it here; tests install a driver that shows, drives and ends the dialog
// instead of entering a nested modal loop.
#pragma once

#include <functional>

class QDialog;

// Returns the dialog's result code (QDialog::Accepted / Rejected or done()'s value).
int RunDialog(QDialog& dialog);

// A driver receives the dialog (not yet shown) and returns its result code.
// An empty driver restores QDialog::exec().
using TDialogDriver = std::function<int(QDialog&)>;
void SetDialogDriverForTests(TDialogDriver driver);
