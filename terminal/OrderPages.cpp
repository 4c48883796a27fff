/*
 * Carries out the page moves of the order dialogs; Submitted, Result and Back first check the page
 * shown and change nothing when the move does not fit it.
 */
#include "terminal/OrderPages.h"

void TOrderPages::ShowEntry(TOrderPage entry) {
  if (entry != TOrderPage::Market && entry != TOrderPage::Pending) return;
  m_Page = entry;
  m_Entry = entry;
}

bool TOrderPages::Submitted(bool sent) {
  if (!OnEntryPage()) return false;
  m_Entry = m_Page;
  m_Page = sent ? TOrderPage::Waiting : TOrderPage::Failed;
  return true;
}

bool TOrderPages::Result(bool done) {
  if (!Waiting()) return false;
  m_Page = done ? TOrderPage::Done : TOrderPage::Failed;
  return true;
}

bool TOrderPages::Back() {
  if (m_Page != TOrderPage::Failed) return false;
  m_Page = m_Entry;
  return true;
}
