// A label the trader can click, like a link: a pointing-hand cursor and a
// clicked signal on a left-button release inside it.
#pragma once

#include <QLabel>

class TClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TClickLabel(const QString& text = {}, QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
