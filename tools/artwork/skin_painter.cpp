/*
 * Paints the launcher's skin bitmaps with QPainter: the main and auto-login window backgrounds,
 * the start, command, link and tool button states, the flags, the progress tile, the change-log
 * frame and small glyphs. Every public function follows the same order: make a transparent canvas
 * with Canvas, open a painter, call Prepare, draw with the helpers in the anonymous namespaces,
 * and return the image. The resting faces of links, command buttons and tool icons are baked into
 * MainBackground. The separate button images carry the other states, drawn by the same routines at
 * the same sizes so they line up. Text is set in the families held in g_fonts, which SetFonts
 * fills, so it should be called before any image with text is made.
 */
#include "skin_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace kestrow::artwork {
namespace {

// Read by every text-drawing routine on each call and written only by SetFonts, so a change
// affects only images rendered afterwards.
SkinFonts g_fonts;

// The palette: near-black blue greys, a warm gold accent, a cool teal for the
// high-five client.
const QColor kInk(0x0b, 0x0e, 0x13);
const QColor kPanel(0x17, 0x1d, 0x27);
const QColor kPanelHigh(0x22, 0x2a, 0x37);
const QColor kEdge(0x34, 0x3f, 0x51);
const QColor kText(0xe9, 0xed, 0xf4);
const QColor kMuted(0x8d, 0x99, 0xab);
const QColor kGold(0xd9, 0xa4, 0x41);
const QColor kGoldLight(0xf6, 0xcf, 0x74);
const QColor kGoldDeep(0x8f, 0x60, 0x18);
const QColor kTeal(0x3e, 0xb8, 0xc4);
const QColor kTealDeep(0x17, 0x5f, 0x6b);

// Starting fully transparent keeps the rounded corners and every unpainted pixel see-through when
// the image is laid over a window.
QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Turns on smoothing for shapes, text and scaled pixmaps; every public function calls this right
// after opening its painter, before any drawing.
void Prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Pixel size rather than point size keeps text the same number of pixels on any screen density,
// and no hinting keeps outlines unsnapped so measured widths match what is drawn. A non-zero
// spacing adds that many absolute pixels between letters; zero leaves the family's default
// spacing.
QFont Font(const QString& family, int pixels, int weight = QFont::Normal, qreal spacing = 0) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// Text centred in a rectangle, with a one-pixel drop shadow.
void Caption(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
             const QColor& color, int shadow_alpha = 150) {
    // The shadow is drawn first, one pixel lower, and the text over it. With shadow_alpha 0 the
    // shadow pass still runs but leaves no mark. The painter's font and pen are left changed for
    // the caller.
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, shadow_alpha));
    p.drawText(rect.translated(0, 1), Qt::AlignCenter, text);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, text);
}

// Any language other than Russian gets the English string; both literals are read as UTF-8.
QString Tr(Language language, const char* russian, const char* english) {
    return QString::fromUtf8(language == Language::Russian ? russian : english);
}

// A pill or rounded button body.
void ButtonBody(QPainter& p, const QRectF& r, qreal radius, const QColor& top, const QColor& bottom,
                const QColor& edge) {
    // The gradient runs from the top edge to the bottom edge, so the face shades evenly whatever
    // its height.
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    // A faint top highlight gives the face some depth.
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.setBrush(Qt::NoBrush);
    // The highlight is inset by the radius at each end so it stays on the flat top and off the
    // curved corners; 1.5 below the top puts the 1-px line on a pixel centre just inside the edge.
    // The painter is left with this white pen and no brush.
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.5),
               QPointF(r.right() - radius, r.top() + 1.5));
}

// A soft glow ring around a rounded rectangle.
void Glow(QPainter& p, const QRectF& r, qreal radius, const QColor& color, int rings) {
    // Draws `rings` 1-px outlines stepping outward from r, outermost first, with alpha rising
    // toward the shape. Example: rings 3 on alpha 200 gives 200·1/9 = 22 at 3 px out, 44 at 2 px
    // and 66 at 1 px. The corner radius grows by the same step, so each ring stays parallel to the
    // rectangle. With rings 0 the loop does not run.
    for (int i = rings; i >= 1; --i) {
        QColor c = color;
        c.setAlpha(static_cast<int>(color.alpha() * (rings - i + 1) / (rings * 3.0)));
        p.setPen(QPen(c, 1.0));
        p.setBrush(Qt::NoBrush);
        const qreal g = i;
        p.drawRoundedRect(r.adjusted(-g, -g, g, g), radius + g, radius + g);
    }
}

// The mountain ridges behind the centre of the window.
void Ridges(QPainter& p, const QRectF& area) {
    // base is the ridge's mean height as a fraction of the area height from the top, amplitude
    // scales the wave, and phase shifts it so the three ridges do not line up.
    struct Ridge {
        qreal base, amplitude, phase;
        QColor color;
    };
    // Painted in order, so the higher, lighter ridge lies behind and each lower, darker one covers
    // it.
    const Ridge ridges[] = {
        {0.46, 0.20, 0.3, QColor(0x1f, 0x28, 0x36)},
        {0.62, 0.16, 1.7, QColor(0x18, 0x20, 0x2b)},
        {0.78, 0.12, 2.9, QColor(0x12, 0x18, 0x21)},
    };
    for (const Ridge& ridge : ridges) {
        QPainterPath path;
        path.moveTo(area.left(), area.bottom());
        // Samples 65 points across the width (i from 0 to 64). The path starts and ends at the
        // bottom corners, so the fill runs from the crest down to the area's bottom.
        for (int i = 0; i <= 64; ++i) {
            const qreal t = i / 64.0;
            const qreal x = area.left() + t * area.width();
            // The wave ranges from about -0.8 to 1.4 (0.55 + 0.25 + 0.6 at most). For the first
            // ridge, a wave of 1.4 puts the crest at 0.46 − 0.2·1.4 = 0.18 of the height, and -0.8
            // puts it at 0.62. Larger waves are higher peaks.
            const qreal wave = std::sin(t * 9.0 + ridge.phase) * 0.55 +
                               std::sin(t * 23.0 + ridge.phase * 2) * 0.25 +
                               std::abs(std::sin(t * 4.0 + ridge.phase)) * 0.6;
            path.lineTo(x, area.top() + area.height() * (ridge.base - ridge.amplitude * wave));
        }
        path.lineTo(area.right(), area.bottom());
        path.closeSubpath();
        p.fillPath(path, ridge.color);
    }
}

// Every point is a fraction of the box's width or height around its centre, so the crest scales to
// any box. It is drawn at 66x80 in MainBackground and at 72x90 in AppIcon. The halo is painted
// first, then the shield, its inner outline and the feathers on top.
void DrawCrest(QPainter& p, const QRectF& box) {
    // A shield with a kestrel's wing folded over it.
    const QPointF c = box.center();
    const qreal w = box.width(), h = box.height();
    // Traced from the top centre: the right shoulder curve, the straight right side down to 48% of
    // the height, a curve to the bottom point, then the mirror image up the left side back to the
    // start.
    QPainterPath shield;
    shield.moveTo(c.x(), box.top());
    shield.cubicTo(c.x() + w * 0.30, box.top() + h * 0.08, c.x() + w * 0.46, box.top() + h * 0.06,
                   c.x() + w * 0.46, box.top() + h * 0.10);
    shield.lineTo(c.x() + w * 0.46, box.top() + h * 0.48);
    shield.cubicTo(c.x() + w * 0.46, box.top() + h * 0.78, c.x() + w * 0.18, box.top() + h * 0.92,
                   c.x(), box.bottom());
    shield.cubicTo(c.x() - w * 0.18, box.top() + h * 0.92, c.x() - w * 0.46, box.top() + h * 0.78,
                   c.x() - w * 0.46, box.top() + h * 0.48);
    shield.lineTo(c.x() - w * 0.46, box.top() + h * 0.10);
    shield.cubicTo(c.x() - w * 0.46, box.top() + h * 0.06, c.x() - w * 0.30, box.top() + h * 0.08,
                   c.x(), box.top());

    // The halo radius is 0.9 of the width, wider than the box, so it spills onto the background.
    // In MainBackground the box 56,24,66,80 gives a centre of (89,64) and a radius of 59.4.
    QRadialGradient halo(c, w * 0.9);
    halo.setColorAt(0, QColor(217, 164, 65, 70));
    halo.setColorAt(1, QColor(217, 164, 65, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, w * 0.9, w * 0.9);

    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, QColor(0x2a, 0x33, 0x42));
    body.setColorAt(1, QColor(0x11, 0x15, 0x1c));
    p.setBrush(body);
    p.setPen(QPen(kGold, 2.2));
    p.drawPath(shield);
    p.setPen(QPen(QColor(246, 207, 116, 90), 1));
    p.setBrush(Qt::NoBrush);
    // These steps scale about the crest's centre. The point moves to the origin, shrinks to 84%
    // and moves back, so the inner outline sits concentric inside the gold edge.
    QTransform inner;
    inner.translate(c.x(), c.y());
    inner.scale(0.84, 0.84);
    inner.translate(-c.x(), -c.y());
    p.drawPath(inner.map(shield));

    // The wing: three feathers sweeping from the upper left.
    for (int i = 0; i < 3; ++i) {
        QPainterPath feather;
        // Each feather is the same shape moved down by 12% of the height. Its gradient's dark end
        // is 120%, 135% and 150% darker in turn, so the lower feathers are deeper.
        const qreal dy = i * h * 0.12;
        feather.moveTo(c.x() - w * 0.30, box.top() + h * 0.30 + dy);
        feather.cubicTo(c.x() - w * 0.05, box.top() + h * 0.18 + dy, c.x() + w * 0.18,
                        box.top() + h * 0.26 + dy, c.x() + w * 0.30, box.top() + h * 0.46 + dy);
        feather.cubicTo(c.x() + w * 0.10, box.top() + h * 0.36 + dy, c.x() - w * 0.08,
                        box.top() + h * 0.34 + dy, c.x() - w * 0.30, box.top() + h * 0.30 + dy);
        QLinearGradient gold(box.topLeft(), box.bottomRight());
        gold.setColorAt(0, kGoldLight);
        gold.setColorAt(1, kGold.darker(120 + i * 15));
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
        p.drawPath(feather);
    }
}

// Glyphs are drawn at fixed pixel offsets around r's centre, so r only places the icon and never
// scales it. The Settings case leaves the brush set to color.
void DrawIcon(QPainter& p, Tool tool, const QRectF& r, const QColor& color) {
    const QPointF c = r.center();
    p.setBrush(Qt::NoBrush);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (tool) {
        case Tool::Exit: {
            const qreal s = 6.0;
            p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
            p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
            break;
        }
        case Tool::Minimise:
            p.drawLine(c + QPointF(-7, 3), c + QPointF(7, 3));
            break;
        case Tool::Settings: {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            QPainterPath gear;
            // Eight teeth at 45° steps, each a 4.4x5 rounded bar from 10 to 5 px above the centre,
            // are rotated about c and merged. The 7.2 px disc overlaps their inner ends so they
            // join into one outline before the 3 px hole is cut out.
            for (int i = 0; i < 8; ++i) {
                const qreal a = i * M_PI / 4;
                QTransform t;
                t.translate(c.x(), c.y());
                t.rotateRadians(a);
                QPainterPath tooth;
                tooth.addRoundedRect(QRectF(-2.2, -10, 4.4, 5), 1, 1);
                gear = gear.united(t.map(tooth));
            }
            QPainterPath ring;
            ring.addEllipse(c, 7.2, 7.2);
            gear = gear.united(ring);
            QPainterPath hole;
            hole.addEllipse(c, 3.0, 3.0);
            p.drawPath(gear.subtracted(hole));
            break;
        }
        case Tool::AutoLogin: {
            p.drawEllipse(c + QPointF(0, -4.5), 4.5, 4.5);
            QPainterPath shoulders;
            shoulders.moveTo(c + QPointF(-8.5, 9));
            shoulders.cubicTo(c + QPointF(-8.5, 1.5), c + QPointF(8.5, 1.5), c + QPointF(8.5, 9));
            p.drawPath(shoulders);
            break;
        }
        case Tool::About: {
            p.drawEllipse(c, 8.5, 8.5);
            p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(0, -1), c + QPointF(0, 4.5));
            p.drawPoint(c + QPointF(0, -4.5));
            break;
        }
    }
}

// These are window coordinates in the 655x420 main background. ToolButton sizes its image from the
// same rectangle and draws with the same IconArea, so a lit button placed here covers the resting
// icon exactly. Values outside the enum get an empty rectangle.
QRectF ToolRect(Tool tool) {
    switch (tool) {
        case Tool::Exit:
            return {610, 13, 31, 31};
        case Tool::Minimise:
            return {570, 30, 40, 15};
        case Tool::Settings:
            return {484, 62, 31, 32};
        case Tool::AutoLogin:
            return {499, 11, 33, 33};
        case Tool::About:
            return {540, 11, 26, 33};
    }
    return {};
}

// The minimise control is a flat strip; its icon sits in a square around it.
QRectF IconArea(Tool tool, const QRectF& r) {
    if (tool == Tool::Minimise)
        return QRectF(r.center().x() - 10, r.bottom() - 18, 20, 18);
    return r;
}

void DrawFlag(QPainter& p, Language language, const QRectF& r, qreal alpha) {
    // save/restore keeps the opacity, clip, pen and brush from leaking to the caller.
    p.save();
    p.setOpacity(alpha);
    QPainterPath shape;
    shape.addRoundedRect(r, 3, 3);
    // Clipping to the rounded rectangle gives the stripes and crosses rounded corners without
    // shaping each of them.
    p.setClipPath(shape);
    if (language == Language::Russian) {
        // Three equal bands. The last band gets an extra half pixel so rounding cannot leave an
        // uncovered line at the bottom edge.
        const qreal band = r.height() / 3;
        p.fillRect(QRectF(r.left(), r.top(), r.width(), band), QColor(0xf4, 0xf4, 0xf4));
        p.fillRect(QRectF(r.left(), r.top() + band, r.width(), band), QColor(0x1c, 0x57, 0xb5));
        p.fillRect(QRectF(r.left(), r.top() + 2 * band, r.width(), band + 0.5),
                   QColor(0xd5, 0x2b, 0x1e));
    } else {
        // A simplified Union Flag.
        p.fillRect(r, QColor(0x1b, 0x2f, 0x6e));
        // Layers are drawn from broad to narrow: white diagonals, thinner red ones over them, then
        // a white cross and a thinner red cross. Widths follow the cloth height; at 21 px they are
        // 4.62, 1.89, 7.98 and 4.62.
        QPen white(QColor(0xf4, 0xf4, 0xf4), r.height() * 0.22);
        p.setPen(white);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.topRight());
        QPen red(QColor(0xc8, 0x10, 0x2e), r.height() * 0.09);
        p.setPen(red);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.topRight());
        const QPointF c = r.center();
        p.fillRect(QRectF(r.left(), c.y() - r.height() * 0.19, r.width(), r.height() * 0.38),
                   QColor(0xf4, 0xf4, 0xf4));
        p.fillRect(QRectF(c.x() - r.height() * 0.19, r.top(), r.height() * 0.38, r.height()),
                   QColor(0xf4, 0xf4, 0xf4));
        p.fillRect(QRectF(r.left(), c.y() - r.height() * 0.11, r.width(), r.height() * 0.22),
                   QColor(0xc8, 0x10, 0x2e));
        p.fillRect(QRectF(c.x() - r.height() * 0.11, r.top(), r.height() * 0.22, r.height()),
                   QColor(0xc8, 0x10, 0x2e));
    }
    // A sheen across the cloth.
    QLinearGradient sheen(r.topLeft(), r.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 50));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    sheen.setColorAt(1, QColor(0, 0, 0, 50));
    p.fillRect(r, sheen);
    // Clipping is switched off before the outline so the 1-px border is not cut in half by the
    // clip path.
    p.setClipping(false);
    p.setPen(QPen(QColor(0, 0, 0, 120), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 3, 3);
    p.restore();
}

// The cloth is always 32x21 at offset 6,9, whatever the control's size. In a 44x41 control that
// leaves 6 px at each side, 9 above and 11 below, which is room for Flag's glow.
QRectF FlagCloth(const QRectF& control) {
    return QRectF(control.left() + 6, control.top() + 9, 32, 21);
}

// A value outside the enum falls through to an empty string.
QString CommandText(Command command, Language language) {
    switch (command) {
        case Command::UpdatePatch:
            return Tr(language, "Обновить", "Update");
        case Command::UpdateClient:
            return Tr(language, "Проверить всё", "Full check");
        case Command::Cancel:
            return Tr(language, "Отмена", "Cancel");
    }
    return {};
}

QString LinkText(Link link, Language language) {
    switch (link) {
        case Link::Site:
            return Tr(language, "Сайт", "Website");
        case Link::Forum:
            return Tr(language, "Форум", "Forum");
        case Link::Registration:
            return Tr(language, "Регистрация", "Registration");
    }
    return {};
}

// These must match the sizes in LinkRect. LinkButton sizes its image from here, while the resting
// face is baked at LinkRect's position.
QSizeF LinkSize(Link link) {
    switch (link) {
        case Link::Site:
            return {114, 28};
        case Link::Forum:
            return {126, 28};
        case Link::Registration:
            return {175, 34};
    }
    return {};
}

// A link button face in a rectangle; hover and press change the fill.
enum class FaceState { Rest, Hover, Pressed };
// Registration is the primary gold pill; the other links are dark faces whose edge and caption
// turn gold once hovered or pressed. The radius of half the height less one makes the ends fully
// round. For example, Registration's 175x34 gives radius 16 and a 172x31 body.
void DrawLink(QPainter& p, Link link, const QRectF& r, FaceState state, Language language) {
    const qreal radius = r.height() / 2 - 1;
    const QRectF body = r.adjusted(1.5, 1.5, -1.5, -1.5);
    const bool primary = link == Link::Registration;
    if (primary) {
        const QColor top = state == FaceState::Pressed ? kGoldDeep
                           : state == FaceState::Hover ? kGoldLight
                                                       : kGold;
        const QColor bottom = state == FaceState::Pressed ? kGoldDeep.darker(130)
                              : state == FaceState::Hover ? kGold
                                                          : kGoldDeep;
        // The glow is drawn before the body, so the body covers its inner part and only the rings
        // outside the edge show.
        if (state == FaceState::Hover)
            Glow(p, body, radius, QColor(246, 207, 116, 200), 3);
        ButtonBody(p, body, radius, top, bottom, kGoldLight.darker(110));
        // The caption is dark on gold, and shadow alpha 0 suppresses the drop shadow that would
        // muddy it.
        Caption(p, body, LinkText(link, language), Font(g_fonts.sans, 14, QFont::Bold, 0.6),
                QColor(0x1a, 0x12, 0x05), 0);
        return;
    }
    const QColor top = state == FaceState::Pressed ? kInk
                       : state == FaceState::Hover ? QColor(0x2c, 0x36, 0x46)
                                                   : kPanelHigh;
    const QColor bottom = state == FaceState::Pressed ? kPanel : kPanel;
    const QColor edge = state == FaceState::Rest ? kEdge : kGold;
    // Hover also gets a glow here, with two rings against three on the gold button.
    if (state == FaceState::Hover)
        Glow(p, body, radius, QColor(217, 164, 65, 170), 2);
    ButtonBody(p, body, radius, top, bottom, edge);
    Caption(p, body, LinkText(link, language), Font(g_fonts.sans, 12, QFont::DemiBold, 0.4),
            state == FaceState::Rest ? kText : kGoldLight);
}

// Positions in MainBackground, where the resting faces are baked. The sizes must stay equal to
// LinkSize so the hover and pressed images cover them exactly.
QRectF LinkRect(Link link) {
    switch (link) {
        case Link::Site:
            return {266, 136, 114, 28};
        case Link::Forum:
            return {260, 168, 126, 28};
        case Link::Registration:
            return {236, 218, 175, 34};
    }
    return {};
}

// The blocked flag is checked first, so it overrides both hover and pressed colours; the rest
// state keeps the defaults set just above.
void DrawCommand(QPainter& p, Command command, const QRectF& r, FaceState state, bool blocked,
                 Language language) {
    const QRectF body = r.adjusted(1, 1, -1, -1);
    QColor top = kPanelHigh, bottom = kPanel, edge = kEdge, text = kText;
    if (blocked) {
        top = QColor(0x1a, 0x1e, 0x25);
        bottom = QColor(0x15, 0x18, 0x1e);
        edge = QColor(0x2a, 0x30, 0x3a);
        text = QColor(0x5c, 0x65, 0x72);
    } else if (state == FaceState::Hover) {
        top = QColor(0x33, 0x3e, 0x50);
        edge = kGold;
        text = kGoldLight;
    } else if (state == FaceState::Pressed) {
        top = kInk;
        bottom = kPanel;
        edge = kGoldDeep;
        text = kGold;
    }
    ButtonBody(p, body, 5, top, bottom, edge);

    // Glyph and caption side by side, centred together, so every button's
    // face sits in its middle; a caption too wide for the regular face takes
    // the condensed one rather than crowding the glyph or the edge.
    constexpr qreal kGlyph = 10, kGap = 6, kMargin = 8;
    const QString caption = CommandText(command, language);
    QFont font = Font(g_fonts.sans, 11, QFont::DemiBold);
    qreal text_width = QFontMetricsF(font).horizontalAdvance(caption);
    // Example: body width 117 less the two 8 px margins leaves 101, and glyph plus gap take 16, so
    // a caption wider than 85 px switches to the condensed family. The condensed width is kept
    // even if it still exceeds 85.
    if (kGlyph + kGap + text_width > body.width() - 2 * kMargin) {
        font = Font(g_fonts.condensed, 11, QFont::DemiBold);
        text_width = QFontMetricsF(font).horizontalAdvance(caption);
    }
    // Centres the glyph and caption as one group. Example: a 40 px caption makes the group 56
    // wide, so in a 119-wide image with body centre 59.5 it starts at x 31.5.
    const qreal left = body.center().x() - (kGlyph + kGap + text_width) / 2;
    // A small glyph: an arrow for the patch, a circling arrow for the full
    // check, a cross for cancel.
    const QPointF g(left + kGlyph / 2, body.center().y());
    // The glyph is gold on live buttons and takes the grey text colour when blocked, so a disabled
    // face reads as one tone.
    p.setPen(QPen(blocked ? text : kGold, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (command == Command::Cancel) {
        p.drawLine(g + QPointF(-3.5, -3.5), g + QPointF(3.5, 3.5));
        p.drawLine(g + QPointF(-3.5, 3.5), g + QPointF(3.5, -3.5));
    } else if (command == Command::UpdatePatch) {
        p.drawLine(g + QPointF(0, -5), g + QPointF(0, 4));
        p.drawPolyline(QPolygonF{g + QPointF(-3.5, 1), g + QPointF(0, 4.5), g + QPointF(3.5, 1)});
    } else {
        // Arc angles are in sixteenths of a degree: it starts at 30° and sweeps 300°, leaving a
        // 60° gap at the upper right, where the arrowhead polyline sits.
        p.drawArc(QRectF(g.x() - 5, g.y() - 5, 10, 10), 30 * 16, 300 * 16);
        p.drawPolyline(
            QPolygonF{g + QPointF(2.5, -6), g + QPointF(4.5, -2.5), g + QPointF(1, -1.5)});
    }
    // The caption area begins right after the glyph and gap; its width is the measured advance
    // plus one pixel of slack so centred text fits.
    const QRectF area(left + kGlyph + kGap, body.top(), text_width + 1, body.height());
    Caption(p, area, caption, font, text);
}

// Paints the resting icon in window coordinates and muted grey, for baking into MainBackground.
void DrawToolRest(QPainter& p, Tool tool) {
    DrawIcon(p, tool, IconArea(tool, ToolRect(tool)), kMuted);
}

}  // namespace

// The fonts are copied, so later changes to the caller's object have no effect until SetFonts is
// called again.
void SetFonts(const SkinFonts& fonts) {
    g_fonts = fonts;
}

// Builds the 655x420 main window. The sky, sun, stars, ridges, fade and top bar are clipped to the
// rounded shape. Then the frame, logo, flags, tool icons, welcome text, links, lower panel and
// command buttons are drawn over it, all in their resting state.
QImage MainBackground(Language language) {
    QImage image = Canvas(655, 420);
    QPainter p(&image);
    Prepare(p);
    // The half-pixel offset puts 1-px strokes on pixel centres so they render crisp, and 654x419
    // keeps the outline inside the 655x420 image.
    const QRectF frame(0.5, 0.5, 654, 419);
    QPainterPath shape;
    shape.addRoundedRect(frame, 16, 16);

    QLinearGradient sky(0, 0, 0, 420);
    sky.setColorAt(0, QColor(0x1a, 0x21, 0x2d));
    sky.setColorAt(0.55, QColor(0x10, 0x14, 0x1b));
    sky.setColorAt(1, QColor(0x0a, 0x0c, 0x10));
    p.fillPath(shape, sky);

    p.save();
    p.setClipPath(shape);
    // A low warm sun behind the ridges, and a few stars.
    QRadialGradient sun(QPointF(420, 170), 230);
    sun.setColorAt(0, QColor(217, 150, 60, 70));
    sun.setColorAt(0.5, QColor(217, 150, 60, 18));
    sun.setColorAt(1, QColor(217, 150, 60, 0));
    p.fillRect(QRectF(0, 0, 655, 420), sun);
    // Stars come from fixed arithmetic rather than a random source, so every render is identical.
    // Example: i 0 gives (13, 11) with alpha 40 and a 1.6 px pen; i 1 gives (110.31, 64.77) with
    // alpha 77. y stays between 4 and 154 and alpha between 40 and 129.
    for (int i = 0; i < 70; ++i) {
        const qreal x = std::fmod(i * 97.31 + 13, 655.0);
        const qreal y = std::fmod(i * 53.77 + 7, 150.0) + 4;
        const int alpha = 40 + (i * 37) % 90;
        p.setPen(QPen(QColor(220, 230, 255, alpha), (i % 7 == 0) ? 1.6 : 1.0));
        p.drawPoint(QPointF(x, y));
    }
    // The ridges fill y 90 to 320. The fade then goes from clear at 230 to opaque near-black at
    // 320, and the gradient's padding keeps it opaque down to 420, so the ridges melt into the
    // panel area.
    Ridges(p, QRectF(0, 90, 655, 230));
    // Fade the ridges into the panel below.
    QLinearGradient fade(0, 230, 0, 320);
    fade.setColorAt(0, QColor(10, 12, 16, 0));
    fade.setColorAt(1, QColor(10, 12, 16, 255));
    p.fillRect(QRectF(0, 230, 655, 190), fade);
    // The top bar.
    QLinearGradient bar(0, 0, 0, 56);
    bar.setColorAt(0, QColor(0, 0, 0, 110));
    bar.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, 655, 56), bar);
    // Restoring drops the clip before the frame is stroked, so the outline is not cut by its own
    // shape.
    p.restore();

    // Frame: an outer dark edge and an inner light line.
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    // Inset by 1.5 px with the radius reduced by the same amount, so the light line runs parallel
    // to the outer edge.
    p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 14.5, 14.5);

    // Logo: crest, name and a small caption.
    DrawCrest(p, QRectF(56, 24, 66, 80));
    Caption(p, QRectF(8, 108, 163, 26), QStringLiteral("BRENHOLT"),
            Font(g_fonts.serif, 21, QFont::Bold, 2.2), kText);
    p.setPen(QPen(QColor(217, 164, 65, 160), 1));
    p.drawLine(QPointF(36, 138.5), QPointF(143, 138.5));
    Caption(p, QRectF(8, 141, 163, 18), Tr(language, "ИГРОВОЙ ЛАУНЧЕР", "GAME LAUNCHER"),
            Font(g_fonts.sans, 9, QFont::DemiBold, 2.0), kGold);

    // Language flags, dimmed at rest; the language in use is underlined.
    const QRectF rus(333, 26, 44, 41), eng(273, 27, 44, 41);
    DrawFlag(p, Language::Russian, FlagCloth(rus), 0.55);
    DrawFlag(p, Language::English, FlagCloth(eng), 0.55);
    const QRectF current = FlagCloth(language == Language::Russian ? rus : eng);
    p.setPen(QPen(kGold, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(current.left() + 4, current.bottom() + 5),
               QPointF(current.right() - 4, current.bottom() + 5));

    // Window buttons at rest.
    for (Tool tool : {Tool::Exit, Tool::Minimise, Tool::Settings, Tool::AutoLogin, Tool::About})
        DrawToolRest(p, tool);

    // Welcome line and the three links.
    Caption(p, QRectF(200, 92, 250, 22), Tr(language, "Добро пожаловать", "Welcome, adventurer"),
            Font(g_fonts.serif, 17, QFont::Bold, 0.8), kText, 200);
    Caption(p, QRectF(200, 113, 250, 16),
            Tr(language, "Проверьте файлы и начните игру", "Check your files and start playing"),
            Font(g_fonts.sans, 10), kMuted, 160);
    for (Link link : {Link::Site, Link::Forum, Link::Registration})
        DrawLink(p, link, LinkRect(link), FaceState::Rest, language);

    // Patch variant caption above the list.
    p.setFont(Font(g_fonts.sans, 9, QFont::DemiBold, 1.0));
    p.setPen(kMuted);
    p.drawText(QRectF(486, 242, 140, 14), Qt::AlignLeft | Qt::AlignVCenter,
               Tr(language, "ВЕРСИЯ КЛИЕНТА", "CLIENT VERSION"));

    // The lower panel: update buttons, status line and the two bar troughs.
    const QRectF panel(30, 304, 494, 96);
    QLinearGradient panel_fill(panel.topLeft(), panel.bottomLeft());
    panel_fill.setColorAt(0, QColor(0x1a, 0x20, 0x2a, 235));
    panel_fill.setColorAt(1, QColor(0x12, 0x16, 0x1d, 235));
    p.setPen(QPen(QColor(0x2c, 0x35, 0x44), 1));
    p.setBrush(panel_fill);
    p.drawRoundedRect(panel, 10, 10);
    for (int y : {339, 366}) {
        const QRectF trough(171.5, y - 0.5, 342, 20);
        QLinearGradient inset(trough.topLeft(), trough.bottomLeft());
        inset.setColorAt(0, QColor(0x06, 0x08, 0x0b));
        inset.setColorAt(1, QColor(0x14, 0x19, 0x21));
        p.setPen(QPen(QColor(0x2e, 0x37, 0x46), 1));
        p.setBrush(inset);
        p.drawRoundedRect(trough, 10, 10);
    }
    // Command buttons are baked at rest here; CommandButton renders the other states at the same
    // 119x25 size.
    DrawCommand(p, Command::UpdatePatch, QRectF(46, 339, 119, 25), FaceState::Rest, false,
                language);
    DrawCommand(p, Command::UpdateClient, QRectF(46, 365, 119, 25), FaceState::Rest, false,
                language);

    // Version corner text.
    p.setFont(Font(g_fonts.sans, 8));
    p.setPen(QColor(0x55, 0x60, 0x70));
    p.drawText(QRectF(30, 402, 300, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Kestrow Launcher"));
    return image;
}

// Renders one 129x127 start-button face as layers: an outer glow, a metal ring, the face, a glass
// shine, the play triangle and the caption. A blocked face also gets an extra line. Blocked grey
// overrides the high-five teal, which in turn replaces the default gold.
QImage StartButton(StartFace face, Language language, bool high_five) {
    QImage image = Canvas(129, 127);
    QPainter p(&image);
    Prepare(p);
    // Off-centre to the right, so the ring clears the end of the progress bars.
    const QPointF c(72, 63.5);
    const qreal radius = 48;
    const bool blocked = face == StartFace::Blocked;
    const QColor accent = blocked ? QColor(0x5a, 0x61, 0x6c) : high_five ? kTeal : kGold;
    const QColor accent_light = blocked     ? QColor(0x78, 0x80, 0x8c)
                                : high_five ? QColor(0x9c, 0xe9, 0xf0)
                                            : kGoldLight;
    const QColor accent_deep = blocked     ? QColor(0x2c, 0x30, 0x37)
                               : high_five ? kTealDeep
                                           : kGoldDeep;

    // Outer glow.
    QRadialGradient glow(c, radius + 14);
    QColor g = accent_light;
    // Glow strength is 150 on hover, 0 when blocked and 70 otherwise. The first stop sits at 70%
    // of 62 px, about 43 px; colour pads solid inside that, and the ring covers it to 48 px
    // anyway, so only the band out to 62 px shows as a fade.
    g.setAlpha(face == StartFace::Hover ? 150 : blocked ? 0 : 70);
    glow.setColorAt(0.70, g);
    g.setAlpha(0);
    glow.setColorAt(1.0, g);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, radius + 14, radius + 14);

    // Metal ring.
    QLinearGradient ring(c.x(), c.y() - radius, c.x(), c.y() + radius);
    ring.setColorAt(0, accent_light);
    ring.setColorAt(0.5, accent);
    ring.setColorAt(1, accent_deep);
    p.setBrush(ring);
    p.drawEllipse(c, radius, radius);

    // Face.
    QRadialGradient body(QPointF(c.x(), c.y() - radius * 0.5), radius * 1.4);
    if (blocked) {
        body.setColorAt(0, QColor(0x3a, 0x3f, 0x47));
        body.setColorAt(1, QColor(0x1c, 0x1f, 0x24));
    } else if (face == StartFace::Hover) {
        body.setColorAt(0, accent_light);
        body.setColorAt(0.6, accent);
        body.setColorAt(1, accent_deep);
    } else {
        body.setColorAt(0, accent);
        body.setColorAt(0.7, accent_deep);
        body.setColorAt(1, accent_deep.darker(140));
    }
    p.setBrush(body);
    p.drawEllipse(c, radius - 5, radius - 5);
    // Glass highlight on the upper half.
    QPainterPath shine;
    // With radius 48 the shine ellipse spans x 42.24 to 101.76 and y 25.1 to 62.54. Its gradient
    // runs from 25.1 to the centre line at 63.5, so the gloss fades out just at the middle.
    shine.addEllipse(
        QRectF(c.x() - radius * 0.62, c.y() - radius * 0.80, radius * 1.24, radius * 0.78));
    QLinearGradient shine_fill(0, c.y() - radius * 0.8, 0, c.y());
    shine_fill.setColorAt(0, QColor(255, 255, 255, blocked ? 25 : 80));
    shine_fill.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shine, shine_fill);

    // Play triangle and caption.
    const QColor ink = blocked ? QColor(0x85, 0x8c, 0x97) : QColor(0x1a, 0x12, 0x05);
    QPainterPath play;
    // The triangle spans y from c.y−24 to c.y+2, above the caption, which starts at c.y+6.
    play.moveTo(c.x() - 9, c.y() - 24);
    play.lineTo(c.x() + 13, c.y() - 11);
    play.lineTo(c.x() - 9, c.y() + 2);
    play.closeSubpath();
    p.fillPath(play, high_five && !blocked ? QColor(0x05, 0x20, 0x25) : ink);
    // The high-five label is not translated and uses 13 px instead of 16, fitting its longer text
    // in the same 96 px width.
    const QString text = high_five ? QStringLiteral("HIGH FIVE") : Tr(language, "ИГРАТЬ", "PLAY");
    Caption(p, QRectF(c.x() - radius, c.y() + 6, radius * 2, 22), text,
            Font(g_fonts.condensed, high_five ? 13 : 16, QFont::Bold, 1.2),
            high_five && !blocked ? QColor(0x05, 0x20, 0x25) : ink, 0);
    if (blocked) {
        Caption(p, QRectF(c.x() - radius, c.y() + 24, radius * 2, 14),
                Tr(language, "обновление…", "updating…"), Font(g_fonts.sans, 9),
                QColor(0x85, 0x8c, 0x97), 0);
    }
    return image;
}

QImage CommandButton(Command command, CommandFace face, Language language) {
    QImage image = Canvas(119, 25);
    QPainter p(&image);
    Prepare(p);
    // Any face other than Hover is passed as Pressed, Blocked included. For Blocked, DrawCommand's
    // blocked branch replaces the colours. The rest face is not made here; it lives in
    // MainBackground.
    const FaceState state = face == CommandFace::Hover ? FaceState::Hover : FaceState::Pressed;
    DrawCommand(p, command, QRectF(0, 0, 119, 25), state, face == CommandFace::Blocked, language);
    return image;
}

QImage LinkButton(Link link, bool pressed, Language language) {
    // LinkSize values are whole numbers, so the int casts lose nothing. Not pressed means the
    // hover face, since the resting face is baked into MainBackground.
    const QSizeF size = LinkSize(link);
    QImage image = Canvas(static_cast<int>(size.width()), static_cast<int>(size.height()));
    QPainter p(&image);
    Prepare(p);
    DrawLink(p, link, QRectF(QPointF(0, 0), size), pressed ? FaceState::Pressed : FaceState::Hover,
             language);
    return image;
}

QImage ToolButton(Tool tool, bool pressed) {
    const QRectF r = ToolRect(tool);
    QImage image = Canvas(static_cast<int>(r.width()), static_cast<int>(r.height()));
    QPainter p(&image);
    Prepare(p);
    const QRectF local(0, 0, r.width(), r.height());
    const QRectF icon = IconArea(tool, local);
    // A round highlight behind the icon; the exit button lights up red.
    const qreal d = std::min(icon.width(), icon.height()) - 2;
    const QRectF spot(icon.center().x() - d / 2, icon.center().y() - d / 2, d, d);
    QColor fill = tool == Tool::Exit ? QColor(0xc0, 0x39, 0x2b) : QColor(0x2e, 0x38, 0x48);
    if (pressed)
        fill = fill.darker(140);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // For the minimise strip the icon area is 10,-3,20,18, partly above the 15 px image, so a
    // 28x15 rounded bar is drawn instead of a disc. Its line lands at y 9, matching y 39 in the
    // window.
    if (tool == Tool::Minimise)
        p.drawRoundedRect(local.adjusted(6, 0, -6, 0), 4, 4);
    else
        p.drawEllipse(spot);
    // Pressed icons turn gold; otherwise exit is light text on its red disc and the others are
    // light gold on grey.
    DrawIcon(p, tool, icon, pressed ? kGold : (tool == Tool::Exit ? kText : kGoldLight));
    return image;
}

QImage Flag(Language language) {
    // 44x41 matches the flag controls in MainBackground. The four glow rings reach 4 px beyond the
    // cloth, inside its 6 px and 9 px margins.
    QImage image = Canvas(44, 41);
    QPainter p(&image);
    Prepare(p);
    const QRectF cloth = FlagCloth(QRectF(0, 0, 44, 41));
    Glow(p, cloth, 3, QColor(246, 207, 116, 230), 4);
    DrawFlag(p, language, cloth, 1.0);
    return image;
}

QImage ProgressTile() {
    // A 24x19 tile meant to repeat sideways. Its width is two 12 px stripe periods, so the stripes
    // continue across each join.
    QImage image = Canvas(24, 19);
    QPainter p(&image);
    Prepare(p);
    QLinearGradient fill(0, 0, 0, 19);
    // Deep amber rather than light gold, so the white captions over the bars
    // stay readable.
    fill.setColorAt(0, QColor(0xe3, 0xac, 0x4c));
    fill.setColorAt(0.45, QColor(0xb8, 0x80, 0x2a));
    fill.setColorAt(1, QColor(0x76, 0x4c, 0x12));
    p.fillRect(QRectF(0, 0, 24, 19), fill);
    // Faint diagonal stripes repeating every 12 pixels, so the tile joins seamlessly.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    // Stripes start at x −24 so those leaning in from the left are also drawn. Each is a 6 px-wide
    // band slanting 19 px across the 19 px height, a 45° lean.
    for (int x = -24; x < 48; x += 12) {
        QPolygonF stripe{QPointF(x, 19), QPointF(x + 6, 19), QPointF(x + 6 + 19, 0),
                         QPointF(x + 19, 0)};
        p.drawPolygon(stripe);
    }
    // A 1-px brighter top row gives the bar a lit edge.
    p.fillRect(QRectF(0, 0, 24, 1), QColor(255, 255, 255, 70));
    return image;
}

// Makes the 400x400 change-log window: a rounded gradient frame with an inner light line, a gold
// dash and heading, and a dark text panel.
QImage ChangeLogBackground() {
    QImage image = Canvas(400, 400);
    QPainter p(&image);
    Prepare(p);
    const QRectF frame(0.5, 0.5, 399, 399);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(0x1a, 0x21, 0x2d));
    sky.setColorAt(1, QColor(0x0c, 0x0f, 0x14));
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(sky);
    p.drawRoundedRect(frame, 12, 12);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 10.5, 10.5);

    // Heading.
    p.setPen(QPen(kGold, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 31), QPointF(40, 31));
    p.setFont(Font(g_fonts.serif, 16, QFont::Bold, 0.8));
    p.setPen(kText);
    p.drawText(QRectF(48, 8, 300, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Change log"));

    // Text panel at (16, 40), 368 x 315.
    const QRectF panel(16, 40, 368, 315);
    p.setPen(QPen(QColor(0x2e, 0x37, 0x46), 1));
    p.setBrush(QColor(0x0a, 0x0d, 0x12));
    // Widening the panel by half a pixel each side places its 1-px outline on the pixels just
    // outside the 368x315 area, leaving the area itself clear.
    p.drawRoundedRect(panel.adjusted(-0.5, -0.5, 0.5, 0.5), 6, 6);
    // The OK button below the panel is a styled push button of the window.
    return image;
}

QImage ComboArrow() {
    // A 10x6 downward chevron in light gold for drop-down lists.
    QImage image = Canvas(10, 6);
    QPainter p(&image);
    Prepare(p);
    p.setPen(QPen(kGoldLight, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(1, 1), QPointF(5, 5), QPointF(9, 1)});
    return image;
}

QImage AppIcon() {
    // A 128x128 icon: a rounded tile with a 4 px margin, bordered in the deep gold, with the crest
    // drawn larger than on the main window.
    QImage image = Canvas(128, 128);
    QPainter p(&image);
    Prepare(p);
    const QRectF tile(4, 4, 120, 120);
    QLinearGradient sky(tile.topLeft(), tile.bottomLeft());
    sky.setColorAt(0, QColor(0x22, 0x2b, 0x39));
    sky.setColorAt(1, QColor(0x0b, 0x0e, 0x13));
    p.setPen(QPen(QColor(0x8f, 0x60, 0x18), 2));
    p.setBrush(sky);
    p.drawRoundedRect(tile, 24, 24);
    DrawCrest(p, QRectF(28, 18, 72, 90));
    return image;
}

namespace {

// The auto-login window's small round window buttons (14 x 14 controls at
// x 622 and 634, y 7): an "i" and a cross.
enum class SmallTool { About, Close };

// The radius of 6 fits a 14x14 control. Unlit, there is no disc, the glyph is muted and the "i"
// gets a thin ring to stand on its own. Lit, a filled disc appears behind the glyph, red for close
// and grey for about.
void DrawSmallTool(QPainter& p, SmallTool tool, const QPointF& c, bool lit) {
    const qreal r = 6.0;
    if (lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(tool == SmallTool::Close ? QColor(0xc0, 0x39, 0x2b) : QColor(0x2e, 0x38, 0x48));
        p.drawEllipse(c, r, r);
    }
    const QColor ink = !lit ? kMuted : tool == SmallTool::Close ? kText : kGoldLight;
    p.setBrush(Qt::NoBrush);
    if (tool == SmallTool::Close) {
        p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
        const qreal s = 2.6;
        p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
        p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
    } else {
        if (!lit) {
            p.setPen(QPen(ink, 1.1));
            p.drawEllipse(c, r - 0.6, r - 0.6);
        }
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(0, -0.5), c + QPointF(0, 3));
        p.drawPoint(c + QPointF(0, -3));
    }
}

// A layout switch "♦" lives in a square corner of the window.
void DrawCornerTab(QPainter& p, const QRectF& tab, bool top) {
    // Gold lines run only along the sides that face into the window: the bottom of an upper tab or
    // the top of a lower tab, plus the right side. Half-pixel offsets put them on pixel centres
    // just outside the tab.
    QLinearGradient fill(tab.topLeft(), tab.bottomRight());
    fill.setColorAt(0, QColor(0x2b, 0x35, 0x44));
    fill.setColorAt(1, QColor(0x14, 0x19, 0x21));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRect(tab);
    p.setPen(QPen(QColor(217, 164, 65, 150), 1));
    const qreal edge_y = top ? tab.bottom() + 0.5 : tab.top() - 0.5;
    p.drawLine(QPointF(tab.left(), edge_y), QPointF(tab.right() + 0.5, edge_y));
    p.drawLine(QPointF(tab.right() + 0.5, tab.top()), QPointF(tab.right() + 0.5, tab.bottom()));
}

}  // namespace

// The compact layout is 654x385 with 10 slot rows; the extended one is 654x673 with 20. The
// outline's top-left corner is always square; the bottom-left is square only in the compact
// layout, where a corner tab sits.
QImage AutoLoginBackground(bool extended) {
    const int w = 654, h = extended ? 673 : 385;
    const int rows = extended ? 20 : 10;
    QImage image = Canvas(w, h);
    QPainter p(&image);
    Prepare(p);

    // Square on the left, where the layout switches sit in the corners (the
    // extended layout has only the upper one), round on the right.
    const QRectF frame(0.5, 0.5, w - 1, h - 1);
    const qreal radius = 12;
    QPainterPath shape;
    shape.moveTo(frame.topLeft());
    shape.lineTo(frame.right() - radius, frame.top());
    // Angles are degrees counter-clockwise from three o'clock. 90 to 0 rounds the top-right
    // corner, 0 to −90 the bottom-right and 270 to 180 the bottom-left. Each arc starts where the
    // preceding lineTo ended, so no stray segments are added.
    shape.arcTo(QRectF(frame.right() - 2 * radius, frame.top(), 2 * radius, 2 * radius), 90, -90);
    shape.lineTo(frame.right(), frame.bottom() - radius);
    shape.arcTo(
        QRectF(frame.right() - 2 * radius, frame.bottom() - 2 * radius, 2 * radius, 2 * radius), 0,
        -90);
    if (extended) {
        shape.lineTo(frame.left() + radius, frame.bottom());
        shape.arcTo(QRectF(frame.left(), frame.bottom() - 2 * radius, 2 * radius, 2 * radius), 270,
                    -90);
    } else {
        shape.lineTo(frame.bottomLeft());
    }
    shape.closeSubpath();

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x1a, 0x21, 0x2d));
    sky.setColorAt(0.5, QColor(0x10, 0x14, 0x1b));
    sky.setColorAt(1, QColor(0x0a, 0x0c, 0x10));
    p.fillPath(shape, sky);

    p.save();
    p.setClipPath(shape);
    // The main window's warm glow and stars, faint behind the panels.
    QRadialGradient sun(QPointF(430, 40), 320);
    sun.setColorAt(0, QColor(217, 150, 60, 55));
    sun.setColorAt(0.6, QColor(217, 150, 60, 10));
    sun.setColorAt(1, QColor(217, 150, 60, 0));
    p.fillRect(QRectF(0, 0, w, h), sun);
    for (int i = 0; i < 40; ++i) {
        // The same arithmetic as MainBackground's stars, but only 40 of them, squeezed into y 3 to
        // 43 and fainter.
        const qreal x = std::fmod(i * 97.31 + 13, static_cast<qreal>(w));
        const qreal y = std::fmod(i * 53.77 + 7, 40.0) + 3;
        p.setPen(QPen(QColor(220, 230, 255, 30 + (i * 37) % 70), (i % 7 == 0) ? 1.5 : 1.0));
        p.drawPoint(QPointF(x, y));
    }
    // The ridges and their fade take the bottom 150 px, and the fade never becomes fully opaque,
    // so the ridges stay faintly visible.
    Ridges(p, QRectF(0, h - 150, w, 150));
    QLinearGradient fade(0, h - 150, 0, h);
    fade.setColorAt(0, QColor(10, 12, 16, 120));
    fade.setColorAt(1, QColor(10, 12, 16, 230));
    p.fillRect(QRectF(0, h - 150, w, 150), fade);
    // The top bar, which is also the whole of the compact layout: it ends
    // with a gold hairline at 45.
    QLinearGradient bar(0, 0, 0, 45);
    bar.setColorAt(0, QColor(0, 0, 0, 120));
    bar.setColorAt(1, QColor(0, 0, 0, 40));
    p.fillRect(QRectF(0, 0, w, 45), bar);
    QLinearGradient hairline(0, 0, w, 0);
    hairline.setColorAt(0, QColor(217, 164, 65, 40));
    hairline.setColorAt(0.5, QColor(217, 164, 65, 170));
    hairline.setColorAt(1, QColor(217, 164, 65, 40));
    p.fillRect(QRectF(0, 45, w, 1), hairline);
    p.restore();

    // The slot panel: one row every 30 from 46 (slots 1-10) and, extended,
    // from 366 (slots 11-20); the right column holds the options and buttons.
    const auto row_top = [](int n) { return n <= 10 ? 46 + 30 * (n - 1) : 366 + 30 * (n - 11); };
    const qreal panel_bottom = extended ? 664 : 344;
    const QRectF panel(8, 50, 638, panel_bottom - 50);
    QLinearGradient panel_fill(panel.topLeft(), panel.bottomLeft());
    panel_fill.setColorAt(0, QColor(0x1a, 0x20, 0x2a, 200));
    panel_fill.setColorAt(1, QColor(0x12, 0x16, 0x1d, 220));
    p.setPen(QPen(QColor(0x2c, 0x35, 0x44), 1));
    p.setBrush(panel_fill);
    // The outline's top is pulled up 3.5 px to y 46.5, just under the gold hairline at 45, so the
    // panel meets the bar with no gap.
    p.drawRoundedRect(panel.adjusted(0.5, -3.5, -0.5, 0.5), 8, 8);
    for (int n = 1; n <= rows; ++n) {
        // Even rows get a faint stripe 28 high, starting 2 px into the row.
        if (n % 2 == 0)
            p.fillRect(QRectF(12, row_top(n) + 2, 572, 28), QColor(255, 255, 255, 9));
    }
    if (extended) {
        // The gap between the two halves, where the close button sits.
        p.setPen(QPen(QColor(217, 164, 65, 70), 1));
        // This line sits in the gap between slot 10, which ends at 346, and slot 11, which starts
        // at 366.
        p.drawLine(QPointF(16, 356.5), QPointF(580, 356.5));
    }
    // The right column.
    p.setPen(QPen(QColor(0x2c, 0x35, 0x44), 1));
    // Divides the slot list from the right column and stops 6 px above the panel's bottom.
    p.drawLine(QPointF(589.5, 54), QPointF(589.5, panel_bottom - 6));
    p.setPen(QPen(QColor(217, 164, 65, 60), 1));
    p.drawLine(QPointF(598, 102.5), QPointF(640, 102.5));

    if (!extended) {
        // The import row, a panel of its own below the slots.
        const QRectF row(18, 347, 628, 31);
        p.setPen(QPen(QColor(0x3a, 0x46, 0x58), 1));
        p.setBrush(QColor(0x0d, 0x11, 0x17, 230));
        p.drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        DrawCornerTab(p, QRectF(0, 372, 12, 13), false);
    }
    DrawCornerTab(p, QRectF(0, 0, 12, 13), true);

    // Frame.
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    // Resting glyphs are baked here. AutoLoginAbout and AutoLoginClose draw the lit versions at
    // 7,7 of a 14x14 image, so placing those at the control's corner covers these exactly.
    DrawSmallTool(p, SmallTool::About, QPointF(629, 14), false);
    DrawSmallTool(p, SmallTool::Close, QPointF(641, 14), false);
    return image;
}

QImage AutoLoginAbout() {
    QImage image = Canvas(14, 14);
    QPainter p(&image);
    Prepare(p);
    DrawSmallTool(p, SmallTool::About, QPointF(7, 7), true);
    return image;
}

QImage AutoLoginClose() {
    QImage image = Canvas(14, 14);
    QPainter p(&image);
    Prepare(p);
    DrawSmallTool(p, SmallTool::Close, QPointF(7, 7), true);
    return image;
}

QImage CheckMark() {
    // An 11x11 tick in the same dark ink as the gold button captions, for drawing on a light box.
    QImage image = Canvas(11, 11);
    QPainter p(&image);
    Prepare(p);
    p.setPen(QPen(QColor(0x1a, 0x12, 0x05), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(2.2, 5.8), QPointF(4.6, 8.2), QPointF(8.8, 2.8)});
    return image;
}

}  // namespace kestrow::artwork
