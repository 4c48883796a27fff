// The page machine of the order dialogs (new order, and close or stop/limit
// of a position): which page shows, what a submission, a send failure, a
// result and the "确定" buttons lead to, and whether the dialog may close.
//
//   entry (0 or 1) --submit, sent--> waiting (2) --done--> OK (4) --确定--> closed with OK
//                                           \--refused--> failed (3) --确定--> entry page
//   entry --submit, send failed--> failed (3)
//
// A result counts only while the dialog waits: on any other page it is the
// result of something else (an earlier order, a close-all, a triggered
// pending order) and is dropped, never shown as this dialog's receipt. While
// it waits the dialog may not be closed by the close button or Escape.
#pragma once

#include <cstdint>

enum class TOrderPage : std::uint8_t { Market = 0, Pending = 1, Waiting = 2, Failed = 3, Done = 4 };

class TOrderPages {
 public:
  // Starts on an entry page (Market or Pending).
  explicit TOrderPages(TOrderPage entry = TOrderPage::Market) : m_Page(entry), m_Entry(entry) {}

  TOrderPage Page() const { return m_Page; }
  int PageIndex() const { return static_cast<int>(m_Page); }
  // The entry page the last submission was made from.
  TOrderPage EntryPage() const { return m_Entry; }
  bool OnEntryPage() const { return m_Page == TOrderPage::Market || m_Page == TOrderPage::Pending; }
  bool Waiting() const { return m_Page == TOrderPage::Waiting; }
  // The close button and Escape are refused only while waiting.
  bool MayClose() const { return !Waiting(); }

  // Shows an entry page (the kind list or the opener chose it).
  void ShowEntry(TOrderPage entry);
  // A submission from the entry page shown: sent -> waiting, else failed.
  // Ignored (false) when no entry page shows.
  bool Submitted(bool sent);
  // A result: true when it was taken (the dialog waited), then done -> OK,
  // refused -> failed. False: dropped, the page stays.
  bool Result(bool done);
  // "确定" on the failed page: back to the entry page of the last submission.
  // False on any other page.
  bool Back();

 private:
  TOrderPage m_Page;
  TOrderPage m_Entry;
};
