/*
 * Keeps the colour in the widget's palette under WindowText instead of in a field, so color() also
 * reflects an inherited palette.
 */
#include "ActivityIndicator.h"

namespace velora {

ActivityIndicator::ActivityIndicator(QWidget* parent) : kit::ProgressIndicator(parent) {}

QColor ActivityIndicator::color() const
{
    return palette().color(QPalette::WindowText);
}

void ActivityIndicator::setColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

} // namespace velora
