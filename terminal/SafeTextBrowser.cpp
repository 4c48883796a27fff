#include "terminal/SafeTextBrowser.h"

#include <QImage>
#include <QUrl>

#include <string>

#include "foundation/GuardedCall.h"
#include "foundation/WebAddress.h"

TSafeTextBrowser::TSafeTextBrowser(QWidget* parent) : QTextBrowser(parent) {
  setReadOnly(true);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  connect(this, &QTextBrowser::anchorClicked, this, &TSafeTextBrowser::LinkClicked);
}

QVariant TSafeTextBrowser::loadResource(int type, const QUrl& /*name*/) {
  // Never nothing: QTextDocument reads local files and data: addresses itself
  // when the viewer returns no value, and the image handler loads a picture
  // by its file name when the image it got is null. So a picture is one
  // transparent pixel and anything else an empty text.
  if (type == QTextDocument::ImageResource) {
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    return QVariant(blank);
  }
  return QVariant(QByteArray());
}

void TSafeTextBrowser::doSetSource(const QUrl& /*name*/, QTextDocument::ResourceType /*type*/) {}

void TSafeTextBrowser::LinkClicked(const QUrl& link) {
  GuardedCall("TSafeTextBrowser", [&] {
    const QByteArray encoded = link.toEncoded();
    OpenUrl(std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())));
  });
}
