#pragma once
// The auto-login window's title: the service's name between two short gold
// rules, which go with the label when a layout hides it.

#include <QLabel>

namespace kestrow::ui {

class TitleLabel : public QLabel {
    Q_OBJECT
  public:
    TitleLabel(const QString& text, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrow::ui
