/*
 * Renders a field value as short text, choosing the form by the alternative the variant holds.
 */
#include "store/Value.h"

namespace velora::store {

QString describe(const Value& value)
{
    struct Visitor {
        QString operator()(Null) const { return QStringLiteral("nil"); }
        // The quotes keep the text "nil" or "12" apart from a null or a number.
        QString operator()(const QString& text) const { return QLatin1Char('"') + text + QLatin1Char('"'); }
        QString operator()(std::int64_t number) const { return QString::number(number); }
        QString operator()(bool flag) const { return flag ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(const Date& date) const { return date.toIsoString(); }
    };
    return std::visit(Visitor{}, value);
}

} // namespace velora::store
