/*
 * Shares the width the content leaves over between the two side margins.
 */
#include "SideMargins.h"

#include <QLayout>
#include <algorithm>

namespace velora {

void giveSideMarginsTo(QLayout& layout, const QMargins& preferred, int width, int content)
{
    const int sides = preferred.left() + preferred.right();
    const int spare = std::clamp(width - content, 0, sides);
    // Preferred 20 and 10, width 100, content 85: spare is 15, left 10, right 5.
    const int left = sides > 0 ? preferred.left() * spare / sides : 0;
    layout.setContentsMargins(left, preferred.top(), spare - left, preferred.bottom());
}

} // namespace velora
