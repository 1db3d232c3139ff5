#include "Panel.h"

namespace velora::kit {

Panel::Panel(const QRect& contentRect, StyleMask style, QScreen* screen)
    : Window(contentRect, style, screen, Qt::Tool)
{
}

} // namespace velora::kit
