/*
 * Helpers for tests that touch the real world: waits that keep Qt's event loop turning,
 * environment changes undone by destructors, a capture of console lines and a reader of
 * line-by-line JSON.
 */
#include "TestSupport.h"

#include "foundation/Console.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

namespace velora::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // A last look once time is up: the condition may have come true since the loop tested it.
        if (timer.elapsed() > timeout.count())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitWhileMoving(const std::function<bool()>& condition, const std::function<qint64()>& progress,
                     std::chrono::milliseconds stall)
{
    qint64 last = progress();
    QElapsedTimer still;
    still.start();
    while (!condition()) {
        // A change in either direction counts and starts the stall afresh: with a stall of 10 s, a
        // count that moves every 9 s keeps the wait going, with no overall limit.
        if (const qint64 now = progress(); now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() > stall.count()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

namespace {
constexpr const char* kXdgVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
constexpr const char* kXdgFolders[] = {"config", "data", "cache", "state"};
} // namespace

TemporaryXdgDirs::TemporaryXdgDirs()
{
    for (int i = 0; i < kXdgCount; ++i) {
        // An unset variable and an empty one both read as an empty array, so whether it was set is
        // kept apart.
        had_[i] = qEnvironmentVariableIsSet(kXdgVariables[i]);
        saved_[i] = qgetenv(kXdgVariables[i]);
        const QString path = dir_.path() + QLatin1Char('/') + QLatin1String(kXdgFolders[i]);
        QDir().mkpath(path);
        qputenv(kXdgVariables[i], path.toUtf8());
    }
}

TemporaryXdgDirs::~TemporaryXdgDirs()
{
    for (int i = 0; i < kXdgCount; ++i) {
        if (had_[i])
            qputenv(kXdgVariables[i], saved_[i]);
        else
            qunsetenv(kXdgVariables[i]);
    }
}

// Just the pointer to the name is kept, so the name must outlive this object, as a string literal
// does.
SavedVariable::SavedVariable(const char* name, const std::optional<QString>& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name))
{
    set(value);
}

SavedVariable::~SavedVariable()
{
    if (had_)
        qputenv(name_, saved_);
    else
        qunsetenv(name_);
}

void SavedVariable::set(const std::optional<QString>& value) const
{
    if (value)
        qputenv(name_, QFile::encodeName(*value));
    else
        qunsetenv(name_);
}

ConsoleCapture::ConsoleCapture()
{
    // The sink holds this object's address, so the destructor must replace it.
    setConsoleSink([this](const QString& line) {
        std::lock_guard lock(mutex_);
        lines_ << line;
    });
}

ConsoleCapture::~ConsoleCapture()
{
    setConsoleSink({});
}

QStringList ConsoleCapture::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

bool ConsoleCapture::contains(const QString& fragment) const
{
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
        if (line.contains(fragment))
            return true;
    return false;
}

QList<QJsonObject> jsonLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> lines;
    // The empty piece after a final line break is skipped; a line that is not a JSON object gives
    // an empty object and keeps its place.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}

} // namespace velora::test
