/*
 * Shows one news item at a time in a window that is built once and used again. The constructor
 * lays out a white title strip above an HTML viewer, and ShowItem refills both, centres the window
 * over its owner and raises it. A double click in the text hides the window and keeps it for the
 * next item.
 */
#include "terminal/UFormNewsDetail.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "terminal/SafeTextBrowser.h"

TFormNewsDetail::TFormNewsDetail(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FormNewsDetail"));
  setWindowTitle(QStringLiteral("市场新闻"));
  resize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFixedHeight(kTopPanelHeight);
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(white);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(8, 0, 8, 0);
  m_Label1 = new QLabel(panel);
  m_Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = m_Label1->font();
  bold.setBold(true);
  m_Label1->setFont(bold);
  // Markup characters in a news title appear as typed instead of being read as rich text.
  m_Label1->setTextFormat(Qt::PlainText);
  panelLayout->addWidget(m_Label1);
  layout->addWidget(panel);

  m_Viewer = new TSafeTextBrowser(this);
  m_Viewer->setObjectName(QStringLiteral("HTMLViewer"));
  m_Viewer->setFrameShape(QFrame::NoFrame);
  QFont font = m_Viewer->font();
  font.setPointSize(kTextFontSize);
  m_Viewer->setFont(font);
  QPalette page = m_Viewer->palette();
  page.setColor(QPalette::Base, Qt::white);
  page.setColor(QPalette::Text, Qt::black);
  m_Viewer->setPalette(page);
  // A scroll area gets its mouse events on the viewport, so a filter on m_Viewer itself would miss
  // the double click.
  m_Viewer->viewport()->installEventFilter(this);
  layout->addWidget(m_Viewer, 1);
}

void TFormNewsDetail::ShowItem(const QString& time, const QString& title, const QString& html) {
  m_Label1->setText(time + QStringLiteral("  ") + title);
  m_Viewer->setHtml(html);
  if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
    // With the owner's centre at (800, 500) and this window's at (300, 200), the corner goes to
    // (500, 300).
    move(owner->geometry().center() - rect().center());
  }
  show();
  raise();
}

bool TFormNewsDetail::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_Viewer->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    hide();
    // Returning true keeps the click from the viewer, which would otherwise select a word.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
