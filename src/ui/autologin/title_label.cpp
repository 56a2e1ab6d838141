/*
 * Paints a centred label and then draws, on each side of its text, a gold rule that fades outward
 * and ends at a small diamond next to the text. Each position comes from the text's measured width
 * around the centre of the contents rectangle.
 */
#include "ui/autologin/title_label.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

namespace kestrow::ui {
namespace {

const QColor kGold(0xd9, 0xa4, 0x41);
constexpr qreal kGap = 10;  // between the text and a rule's diamond
constexpr qreal kRuleLength = 40;

}  // namespace

TitleLabel::TitleLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAlignment(Qt::AlignCenter);
}

void TitleLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    const QRectF area = contentsRect();
    // With centred alignment the text spans mid ± half_text. For example, with text 100 wide and
    // mid 150, the diamonds sit at 90 and 210 and the rules end at 50 and 250.
    const qreal half_text = QFontMetricsF(font()).horizontalAdvance(text()) / 2;
    const qreal mid = area.center().x(), y = area.center().y() + 0.5;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const int side : {-1, 1}) {
        const qreal diamond = mid + side * (half_text + kGap);
        const qreal end = diamond + side * kRuleLength;
        QLinearGradient rule(diamond, 0, end, 0);
        rule.setColorAt(0, QColor(217, 164, 65, 200));
        rule.setColorAt(1, QColor(217, 164, 65, 0));
        p.setPen(QPen(QBrush(rule), 1.2));
        // The line starts 3 past the diamond's centre, which is the diamond's half-width, so it
        // begins at the diamond's outer tip.
        p.drawLine(QPointF(diamond + side * 3, y), QPointF(end, y));
        p.setPen(Qt::NoPen);
        p.setBrush(kGold);
        p.drawPolygon(QPolygonF{QPointF(diamond, y - 3), QPointF(diamond + 3, y),
                                QPointF(diamond, y + 3), QPointF(diamond - 3, y)});
    }
}

}  // namespace kestrow::ui
