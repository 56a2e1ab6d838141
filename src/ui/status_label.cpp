/*
 * SetText stores the whole text, and Render shows it cut to the current contents width. Resizing
 * and font changes call Render again, so the cut follows the label's width and font.
 */
#include "ui/status_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace kestrow::ui {

StatusLabel::StatusLabel(QWidget* parent, const char* name) : QLabel(parent) {
    setObjectName(QString::fromLatin1(name));
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    // Mouse events pass through to the widget beneath the label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusLabel::SetText(const QString& text) {
    full_text_ = text;
    Render();
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Render();
}

void StatusLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Render();
}

void StatusLabel::Render() {
    const QFontMetrics metrics(font());
    // Before the first layout the width may still be small or zero, which leaves little or nothing
    // shown; the next resizeEvent redraws it at the real width.
    QLabel::setText(metrics.elidedText(full_text_, Qt::ElideRight, contentsRect().width()));
}

}  // namespace kestrow::ui
