#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace velora::desktop {

// Runs `program` with `arguments` as an argument vector (never through a shell) and waits at
// most `timeout`. Its standard output when it ends with status 0; otherwise one console line
// says what went wrong (missing, hung, failed) and nothing is returned.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace velora::desktop
