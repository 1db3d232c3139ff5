/*
 * Reads and writes the small part of the Desktop Entry format that login entries need. An Exec
 * command sits in the text under two layers: argument quoting inside, string-value escapes
 * outside. Writing quotes each argument and then escapes the joined line; reading undoes this in
 * the opposite order, with parseDesktopEntry removing the escapes and execArguments splitting what
 * remains. Input that either parser rejects gives no result at all rather than a partial one.
 */
#include "AutostartEntry.h"

#include "foundation/Paths.h"

#include <algorithm>
#include <utility>

namespace velora::autostart {

namespace {

const QString group = QStringLiteral("[Desktop Entry]");
// Characters that make an Exec argument need quotes.
const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
// Characters escaped with a backslash inside a quoted argument.
const QString escapedInQuotes = QStringLiteral("\"`$\\");

// A string value's escapes: \s \n \t \r and \\ stand for their characters.
std::optional<QString> unescapeValue(const QString& raw)
{
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\')) {
            value.append(c);
            continue;
        }
        // A backslash at the very end has nothing to escape, so the value is refused, and
        // parseDesktopEntry refuses the whole text with it.
        if (++i == raw.size())
            return std::nullopt;
        switch (raw.at(i).unicode()) {
        case 's': value.append(QLatin1Char(' ')); break;
        case 'n': value.append(QLatin1Char('\n')); break;
        case 't': value.append(QLatin1Char('\t')); break;
        case 'r': value.append(QLatin1Char('\r')); break;
        case '\\': value.append(QLatin1Char('\\')); break;
        // Other escapes belong to the value's own syntax (Exec quoting keeps \" and friends).
        default: value.append(QLatin1Char('\\')).append(raw.at(i)); break;
        }
    }
    return value;
}

// The backslash is doubled so that one put in by quoteArgument survives unescapeValue. A newline
// left raw would end the key's line and spill the rest onto the next.
QString escapeValue(const QString& value)
{
    QString raw;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': raw.append(QLatin1String("\\\\")); break;
        case '\n': raw.append(QLatin1String("\\n")); break;
        case '\t': raw.append(QLatin1String("\\t")); break;
        case '\r': raw.append(QLatin1String("\\r")); break;
        default: raw.append(c); break;
        }
    }
    return raw;
}

QString quoteArgument(const QString& argument)
{
    QString quoted = argument;
    // A single percent sign would read back as a field code, so 50% is written 50%%. The sign is
    // not in `reserved` and does not by itself call for quotes.
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    // An empty argument is quoted as well, since without quotes nothing would mark its place
    // between two spaces.
    const bool needsQuotes =
        argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    if (!needsQuotes)
        return quoted;
    // The argument a $b becomes "a \$b" here, and escapeValue then doubles the backslash, so the
    // file holds "a \\$b".
    QString inner;
    for (const QChar c : quoted) {
        if (escapedInQuotes.contains(c))
            inner.append(QLatin1Char('\\'));
        inner.append(c);
    }
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

std::optional<QMap<QString, QString>> parseDesktopEntry(const QString& text)
{
    QMap<QString, QString> entries;
    bool inGroup = false;
    bool sawGroup = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        // Trimming also drops the carriage return of a file with CRLF line ends.
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return std::nullopt;
            // Any other group header switches collecting off, so that group's keys are skipped
            // below.
            inGroup = line == group;
            // A second "[Desktop Entry]" makes the file ambiguous.
            if (inGroup && std::exchange(sawGroup, true))
                return std::nullopt;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // This comes before the group test, so a malformed line in a foreign group also refuses
        // the text, as does a line with nothing before the equals sign.
        if (equals <= 0)
            return std::nullopt;
        if (!inGroup)
            continue;
        const QString key = line.left(equals).trimmed();
        // Only the first equals sign splits, so Exec=a --b=c keeps a --b=c as its value. Trimming
        // precedes unescaping, which lets a leading \s survive as a space.
        const auto value = unescapeValue(line.mid(equals + 1).trimmed());
        if (!value || entries.contains(key))
            return std::nullopt;
        entries.insert(key, *value);
    }
    if (!sawGroup)
        return std::nullopt;
    return entries;
}

QString execValue(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted.append(quoteArgument(argument));
    // Spaces within arguments are inside quotes by now, so execArguments splits only at the ones
    // added here.
    return escapeValue(quoted.join(QLatin1Char(' ')));
}

// Expects a value whose string escapes are already removed. For example, "/opt/a b/x" --n %u gives
// two arguments, /opt/a b/x and --n.
std::optional<QStringList> execArguments(const QString& value)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool inQuotes = false;
    // An argument made of field codes alone stands for nothing at login and is left out.
    bool onlyFieldCodes = true;
    const auto finish = [&] {
        // `inArgument` tells an empty quoted argument, which is kept, from a run of spaces, which
        // adds nothing.
        if (inArgument && !onlyFieldCodes)
            arguments.append(std::exchange(current, QString()));
        current.clear();
        inArgument = false;
        onlyFieldCodes = true;
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\')) {
                // Within quotes a backslash may stand only before a character that quoteArgument
                // would escape.
                if (++i == value.size() || !escapedInQuotes.contains(value.at(i)))
                    return std::nullopt;
                current.append(value.at(i));
            } else if (c == QLatin1Char('%')) {
                if (++i == value.size() || value.at(i) != QLatin1Char('%'))
                    return std::nullopt;
                current.append(c);
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == QLatin1Char(' ')) {
            finish();
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('%')) {
            // Outside quotes a field code is dropped whatever its letter, so a%fb reads as ab; a
            // percent sign at the end refuses the value.
            if (++i == value.size())
                return std::nullopt;
            if (value.at(i) == QLatin1Char('%')) {
                current.append(c);
                onlyFieldCodes = false;
            }
            continue;
        }
        onlyFieldCodes = false;
        if (c == QLatin1Char('"'))
            inQuotes = true;
        else if (reserved.contains(c))
            return std::nullopt;
        else
            current.append(c);
    }
    if (inQuotes)
        return std::nullopt;
    finish();
    return arguments;
}

QStringList autostartFolders()
{
    // The user's own folder has to stay first: LoginItem writes to the first folder and treats the
    // others as system-wide.
    QStringList folders{paths::baseDir("XDG_CONFIG_HOME", QStringLiteral("/.config"))};
    folders.append(paths::baseDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")));
    for (QString& folder : folders)
        folder.append(QStringLiteral("/autostart"));
    return folders;
}

} // namespace velora::autostart
