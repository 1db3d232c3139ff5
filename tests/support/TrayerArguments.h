#pragma once

#include <QStringList>

namespace velora::test {

// trayer as a small tray along the top of the screen, 40 px wide and 24 tall, its right edge 280
// from the screen's: the icon then lies well inside the screen at every size the tests change to.
inline QStringList smallTopTrayArguments()
{
    return {QStringLiteral("--edge"),      QStringLiteral("top"),   QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("40"),
            QStringLiteral("--margin"),    QStringLiteral("280"),   QStringLiteral("--height"), QStringLiteral("24")};
}

} // namespace velora::test
