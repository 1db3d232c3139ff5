#include "AccountName.h"

#include <QHash>
#include <QStringView>

namespace velora::catalogue {

namespace {

// Characters that show nothing though they are not format characters: combining grapheme
// joiner, Hangul fillers, Khmer inherent vowels, Mongolian variation selectors and vowel
// separator, the blank Braille pattern, variation selectors and their supplement.
bool isIgnorable(char32_t c)
{
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
           c == 0x2800 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0100 && c <= 0xE01EF);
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

// Cyrillic, Greek and Latin letters drawn like a basic Latin letter of the same case; accents
// stay apart, so the letters are looked up after decomposition.
char32_t latinLookAlike(char32_t c)
{
    static const QHash<char32_t, char32_t> table{
        // Cyrillic capitals and small letters.
        {0x0405, 'S'}, {0x0406, 'I'}, {0x0408, 'J'}, {0x0410, 'A'}, {0x0412, 'B'}, {0x0415, 'E'}, {0x041A, 'K'},
        {0x041C, 'M'}, {0x041D, 'H'}, {0x041E, 'O'}, {0x0420, 'P'}, {0x0421, 'C'}, {0x0422, 'T'}, {0x0423, 'Y'},
        {0x0425, 'X'}, {0x04AE, 'Y'}, {0x04C0, 'I'}, {0x051A, 'Q'}, {0x051C, 'W'}, {0x0430, 'a'}, {0x0435, 'e'},
        {0x043E, 'o'}, {0x0440, 'p'}, {0x0441, 'c'}, {0x0443, 'y'}, {0x0445, 'x'}, {0x0455, 's'}, {0x0456, 'i'},
        {0x0458, 'j'}, {0x04AF, 'y'}, {0x04BB, 'h'}, {0x04CF, 'l'}, {0x0501, 'd'}, {0x051B, 'q'}, {0x051D, 'w'},
        // Greek capitals and small letters.
        {0x0391, 'A'}, {0x0392, 'B'}, {0x0395, 'E'}, {0x0396, 'Z'}, {0x0397, 'H'}, {0x0399, 'I'}, {0x039A, 'K'},
        {0x039C, 'M'}, {0x039D, 'N'}, {0x039F, 'O'}, {0x03A1, 'P'}, {0x03A4, 'T'}, {0x03A5, 'Y'}, {0x03A7, 'X'},
        {0x037F, 'J'}, {0x03F9, 'C'}, {0x03B1, 'a'}, {0x03B3, 'y'}, {0x03B9, 'i'}, {0x03BA, 'k'}, {0x03BD, 'v'},
        {0x03BF, 'o'}, {0x03C1, 'p'}, {0x03C5, 'u'}, {0x03F2, 'c'}, {0x03F3, 'j'},
        // Latin letters outside the basic ones.
        {0x0131, 'i'}, {0x0251, 'a'}, {0x0261, 'g'},
    };
    return table.value(c, c);
}

QString withLatinLookAlikes(const QString& text)
{
    QString latin;
    latin.reserve(text.size());
    for (const char32_t c : QStringView(text).toUcs4()) {
        const char32_t mapped = latinLookAlike(c);
        latin.append(QString::fromUcs4(&mapped, 1));
    }
    return latin;
}

} // namespace

QString canonicalAccountName(const QString& name)
{
    return withoutInvisible(name).normalized(QString::NormalizationForm_KC).trimmed();
}

QString accountNameKey(const QString& name)
{
    const QString decomposed = canonicalAccountName(name).normalized(QString::NormalizationForm_D);
    return withLatinLookAlikes(decomposed).toCaseFolded().normalized(QString::NormalizationForm_KC);
}

} // namespace velora::catalogue
