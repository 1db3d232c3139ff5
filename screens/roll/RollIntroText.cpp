/*
 * Fills a label from a bundled rich-text resource once the name has passed a check of its form.
 */
#include "RollIntroText.h"

#include "kit/RichText.h"
#include "kit/TextField.h"

#include <QStringList>

namespace velora {

void loadIntroText(kit::TextField& label, const QString& resourceFileName)
{
    // "Intro.rtfd" gives two parts and passes; "a.b.rtfd" gives three and ".rtfd" an empty first
    // part, so both return early.
    const QStringList parts = resourceFileName.split(QLatin1Char('.'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1] != QLatin1String("rtfd"))
        return;
    if (const auto text = kit::richTextResource(resourceFileName))
        label.setAttributedStringValue(*text);
}

} // namespace velora
