#include "AccountName.h"

#include <QStringView>

namespace velora::catalogue {

namespace {

// Characters that show nothing though they are not format characters: combining grapheme
// joiner, Hangul fillers, Khmer inherent vowels, Mongolian variation selectors and vowel
// separator, variation selectors and their supplement.
bool isIgnorable(char32_t c)
{
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
           c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0100 && c <= 0xE01EF);
}

bool isInvisible(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Format || category == QChar::Other_Control || isIgnorable(c);
}

QString withoutInvisible(const QString& text)
{
    QString visible;
    visible.reserve(text.size());
    for (const char32_t c : QStringView(text).toUcs4())
        if (!isInvisible(c))
            visible.append(QString::fromUcs4(&c, 1));
    return visible;
}

} // namespace

QString canonicalAccountName(const QString& name)
{
    return withoutInvisible(name).normalized(QString::NormalizationForm_KC).trimmed();
}

QString accountNameKey(const QString& name)
{
    return canonicalAccountName(name).toCaseFolded().normalized(QString::NormalizationForm_KC);
}

} // namespace velora::catalogue
