#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The parts of the Desktop Entry format that an autostart entry needs.
namespace velora::autostart {

// The keys of the "[Desktop Entry]" group with their values unescaped; none when the text is
// not a desktop entry (no such group, or a line that is neither key, group, comment nor blank).
std::optional<QMap<QString, QString>> parseDesktopEntry(const QString& text);

// An argument vector as the value of an Exec key: each argument quoted where the rules ask,
// "%" doubled, then escaped as a string value.
QString execValue(const QStringList& arguments);
// The argument vector of an Exec value; none when its quoting is broken.
std::optional<QStringList> execArguments(const QString& value);

// The autostart folders by precedence: $XDG_CONFIG_HOME/autostart first, then those of
// $XDG_CONFIG_DIRS.
QStringList autostartFolders();

} // namespace velora::autostart
