// A read-only rich-text viewer for texts that come from files or servers
// (the login page's notice, news items, About). It loads no resource of any
// kind (no local file, no remote address, no data: address), never navigates
// itself, and hands a clicked link to the system's address opener, which
// opens http and https addresses only.
#pragma once

#include <QTextBrowser>

class TSafeTextBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  explicit TSafeTextBrowser(QWidget* parent = nullptr);

  // A blank picture or an empty text, whatever the address.
  QVariant loadResource(int type, const QUrl& name) override;

 protected:
  // Navigation of any kind (setSource, backward, home, reload) does nothing.
  void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;

 private:
  void LinkClicked(const QUrl& link);
};
