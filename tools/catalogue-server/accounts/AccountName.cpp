#include "AccountName.h"

#include "foundation/Fatal.h"

#include <QList>
#include <QStringView>
#include <memory>
#include <string>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

namespace velora::catalogue {

namespace {

// Blank characters Unicode does not mark as default-ignorable: the blank Braille pattern, the
// Khitan filler and the null notehead.
bool isBlank(char32_t c)
{
    return c == 0x2800 || c == 0x16FE4 || c == 0x1D159;
}

bool isInvisible(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Format || category == QChar::Other_Control ||
           u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || isBlank(c);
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

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// A small capital ("LATIN LETTER SMALL CAPITAL A") reads as its capital, which Unicode gives it
// neither as a case mapping nor as a look-alike.
UChar32 capitalOfSmallCapital(UChar32 c)
{
    if (c < 0x80 || u_charType(c) != U_LOWERCASE_LETTER)
        return c;
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    u_charName(c, U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    if (U_FAILURE(status))
        return c;
    const std::string small(name);
    const std::string marker = " LETTER SMALL CAPITAL ";
    const std::size_t at = small.find(marker);
    if (at == std::string::npos)
        return c;
    const std::string capital = small.substr(0, at) + " CAPITAL LETTER " + small.substr(at + marker.size());
    const UChar32 found = u_charFromName(U_UNICODE_CHAR_NAME, capital.c_str(), &status);
    return U_SUCCESS(status) ? found : c;
}

// Full case folding, small capitals read as their capitals first.
icu::UnicodeString folded(const icu::UnicodeString& text)
{
    icu::UnicodeString capitals;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        capitals.append(capitalOfSmallCapital(text.char32At(i)));
    return capitals.foldCase();
}

// The look-alike prototype of a text (Unicode's confusable skeleton).
icu::UnicodeString skeleton(const icu::UnicodeString& text)
{
    static const std::unique_ptr<USpoofChecker, decltype(&uspoof_close)> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, decltype(&uspoof_close)> opened(uspoof_open(&status), &uspoof_close);
        uspoof_setChecks(opened.get(), USPOOF_CONFUSABLE, &status);
        if (U_FAILURE(status))
            fatal(QStringLiteral("the look-alike data is missing: %1").arg(QLatin1String(u_errorName(status))));
        return opened;
    }();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString prototype;
    uspoof_getSkeletonUnicodeString(checker.get(), 0, text, prototype, &status);
    return U_SUCCESS(status) ? prototype : text;
}

} // namespace

QString canonicalAccountName(const QString& name)
{
    return withoutInvisible(name).normalized(QString::NormalizationForm_KC).trimmed();
}

AccountNameKeys accountNameKeys(const QString& name)
{
    const icu::UnicodeString canonical = toIcu(canonicalAccountName(name));
    // Prototypes may be capitals or have look-alikes of their own once folded (Cherokee reads as
    // Latin capitals, "m" as "rn"), so skeleton and folding repeat until nothing changes.
    icu::UnicodeString key = folded(canonical);
    for (int round = 0; round < 4; ++round) {
        icu::UnicodeString next = folded(skeleton(key));
        if (next == key)
            break;
        key = next;
    }
    return {fromIcu(key), fromIcu(skeleton(canonical))};
}

} // namespace velora::catalogue
