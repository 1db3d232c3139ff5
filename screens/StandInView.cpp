/*
 * Builds a filled page whose only content is a centred, wrapping label. The page has no parent, so
 * the caller takes ownership; the label belongs to the page.
 */
#include "StandInView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velora {

QWidget* makeStandInView(const QString& title, QLabel** label)
{
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(view);
    auto* text = new QLabel(title, view);
    text->setObjectName(QStringLiteral("title"));
    // Keeps markup characters in a title literal.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QFont font = text->font();
    font.setPixelSize(22);
    text->setFont(font);
    layout->addWidget(text);
    if (label)
        *label = text;
    return view;
}

} // namespace velora
