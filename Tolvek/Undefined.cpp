#include "Undefined.h"

#include "foundation/Fatal.h"

#include <QRegularExpression>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace velora {

QString unqualifiedTypeName(const std::type_info& type)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    QString name = QString::fromUtf8(status == 0 ? demangled.get() : type.name());
    static const QRegularExpression qualifier(QStringLiteral(R"((?:\(anonymous namespace\)|[A-Za-z_]\w*)::)"));
    return name.remove(qualifier);
}

namespace detail {

void undefinedReached(const std::type_info& type, const QString& hint, const std::source_location& location)
{
    QString message = QStringLiteral("undefined ") + unqualifiedTypeName(type);
    if (!hint.isEmpty())
        message += QStringLiteral(": ") + hint;
    fatal(QStringLiteral("%1: file %2, line %3")
              .arg(message, QString::fromUtf8(location.file_name()))
              .arg(location.line()));
}

} // namespace detail
} // namespace velora
