/*
 * Builds a message box with only an OK button, the window caption and the skin's message-box and
 * button style sheets, with a pointing-hand cursor over OK. ShowSkinMessage runs the box modally.
 */
#include "ui/skin_message_box.h"

#include <QAbstractButton>

#include "ui/skin_style.h"
#include "ui/window_caption.h"

namespace kestrow::ui {

std::unique_ptr<QMessageBox> MakeSkinMessageBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString::fromUtf8(kWindowCaption),
                                             text, QMessageBox::Ok, parent);
    box->setStyleSheet(QString::fromLatin1(kSkinMessageBoxStyle) +
                       QString::fromLatin1(kSkinButtonStyle));
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->setCursor(Qt::PointingHandCursor);
    return box;
}

void ShowSkinMessage(QWidget* parent, const QString& text) {
    // The temporary unique_ptr is destroyed at the end of this statement, after exec returns, so
    // the box is deleted as soon as it closes.
    MakeSkinMessageBox(parent, text)->exec();
}

}  // namespace kestrow::ui
