/*
 * Runs a Python reader script against a program and turns the JSON lines it prints into
 * ReadObjects. ScreenReader supplies the bus and the environment that the program and the reader
 * share, and starts a new reader process for each request. AttachedReader keeps one process and
 * sends it commands over its standard input, each answer closed by an end line. A bus that did not
 * start leaves address_ empty, which announce() and environment() check.
 */
#include "ScreenReader.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cstdio>

namespace velora::test {

namespace {

using namespace std::chrono_literals;

// An absolute path, so missing() tests the very interpreter that later runs the script, whatever
// $PATH holds.
const QString python = QStringLiteral("/usr/bin/python3");

QString readerScript()
{
    return QStringLiteral(VELORA_TEST_SUPPORT_DIR "/atspi-reader.py");
}

// A field missing from the object reads as an empty string, an empty list or depth 0.
ReadObject readObject(const QJsonObject& object)
{
    ReadObject read;
    read.role = object.value(QStringLiteral("role")).toString();
    read.name = object.value(QStringLiteral("name")).toString();
    read.description = object.value(QStringLiteral("description")).toString();
    for (const QJsonValue& state : object.value(QStringLiteral("states")).toArray())
        read.states << state.toString();
    read.depth = object.value(QStringLiteral("depth")).toInt();
    read.id = object.value(QStringLiteral("id")).toString();
    return read;
}

} // namespace

ScreenReader::ScreenReader(Bus bus, const QString& display) : display_(display)
{
    if (bus == Bus::Session) {
        address_ = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        return;
    }
    // The bus alone is needed here: a program told of a reader may run where no reader could
    // (no $DISPLAY of the test's own, say, its display given).
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return;
    // The accessibility bus, started by the daemon, keeps a status set on it in the desktop's
    // settings: here in its memory, never in the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    daemon_.setProcessEnvironment(environment);
    // With --nofork the daemon stays this process's own child, and it prints its address as a line
    // on standard output, read below.
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
    // The wait also ends when the daemon exits; readLine() then gives nothing and address_ stays
    // empty.
    if (daemon_.waitForStarted()
        && waitUntil([&] { return daemon_.canReadLine() || daemon_.state() != QProcess::Running; }, 30s))
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
}

// Members go in reverse order of declaration: daemon_ is destroyed before the runtime_ folder it
// was given.
ScreenReader::~ScreenReader() = default;

// Names the first thing found missing. A python3 that cannot be started gives a nonzero result
// too, so it is reported with the failed import.
QString ScreenReader::missing()
{
    if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
        return QStringLiteral("no screen reader: /usr/bin/python3 cannot import pyatspi (python3-pyatspi)");
    if (!QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        return QStringLiteral("no accessibility bus (at-spi2-core)");
    for (const char* tool : {"dbus-daemon", "xdotool"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QStringLiteral("no %1").arg(QLatin1String(tool));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display");
    return {};
}

bool ScreenReader::announce()
{
    if (address_.isEmpty())
        return false;
    // The inner block lets go of the connection object before the named connection is closed; a
    // live copy would keep it open.
    bool set = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("velora.test.screen-reader"));
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // Properties.Set takes its value as a D-Bus variant; a bare bool would go out with the
        // wrong signature.
        call << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled") << QVariant::fromValue(QDBusVariant(true));
        // An error reply, a lost connection or 30 s without an answer all count as not set.
        set = bus.call(call, QDBus::Block, 30000).type() == QDBusMessage::ReplyMessage;
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("velora.test.screen-reader"));
    announced_ = set;
    return set;
}

QProcessEnvironment ScreenReader::environment(const QProcessEnvironment& base) const
{
    QProcessEnvironment env = base;
    if (!address_.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    if (!display_.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display_);
    // Once announced, the variable is taken out even where `base` has it, or Qt would turn
    // accessibility on without regard to the status.
    if (announced_)
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    else
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    // The reader's own bus client must not be told to leave it off.
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    return env;
}

// One reader process for one request. Its standard output carries the data, one JSON object a
// line, while its errors pass through to the test's own output.
QList<QByteArray> ScreenReader::run(const QStringList& arguments) const
{
    ChildProcess reader;
    reader.setProcessEnvironment(environment());
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(python, QStringList{readerScript()} + arguments);
    waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 300s);
    QList<QByteArray> lines;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

QList<ReadObject> ScreenReader::tree(qint64 pid) const
{
    QList<ReadObject> objects;
    for (const QByteArray& line : run({QStringLiteral("tree"), QString::number(pid)}))
        objects << readObject(QJsonDocument::fromJson(line).object());
    return objects;
}

// One entry for each line printed, with nullopt where the line has no focus object, so that
// entries keep their place in the sequence.
QList<std::optional<ReadObject>> ScreenReader::pressKeys(qint64 pid, const QStringList& keys) const
{
    QList<std::optional<ReadObject>> focus;
    for (const QByteArray& line : run(QStringList{QStringLiteral("keys"), QString::number(pid)} + keys)) {
        const QJsonValue object = QJsonDocument::fromJson(line).object().value(QStringLiteral("focus"));
        focus << (object.isObject() ? std::optional<ReadObject>(readObject(object.toObject())) : std::nullopt);
    }
    return focus;
}

void ScreenReader::type(qint64 pid, const QString& text) const
{
    run({QStringLiteral("type"), QString::number(pid), text});
}

} // namespace velora::test

namespace velora::test {

namespace {
std::optional<ReadObject> focusOf(const QByteArray& line)
{
    const QJsonValue object = QJsonDocument::fromJson(line).object().value(QStringLiteral("focus"));
    return object.isObject() ? std::optional<ReadObject>(readObject(object.toObject())) : std::nullopt;
}
} // namespace

// The first call sends an empty command, which writes nothing and just waits for the reader's
// first end line or its exit. Commands therefore start after the reader has reported.
AttachedReader::AttachedReader(const ScreenReader& reader, qint64 pid) : process_(std::make_unique<ChildProcess>())
{
    process_->setProcessEnvironment(reader.environment());
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(python, {readerScript(), QStringLiteral("serve"), QString::number(pid)});
    process_->waitForStarted();
    // The reader says it is ready once it has found the program and listens.
    call({});
}

AttachedReader::~AttachedReader()
{
    // Closing its standard input is the reader's signal to finish; it has 10 s for that before it
    // is killed.
    process_->closeWriteChannel();
    if (!process_->waitForFinished(10000))
        process_->kill();
}

// Looks at the process alone, which suffices because the constructor has already waited for the
// reader to report or end.
bool AttachedReader::isAttached() const
{
    return process_->state() == QProcess::Running;
}

// One round trip: writes the command as one line of JSON, such as
// ["find","button",null,"focused"], and collects lines up to the end line. Compact JSON holds no
// line break, so a typed text with one in it still travels as a single command.
QList<QByteArray> AttachedReader::call(const QJsonArray& command) const
{
    const QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact);
    // Noted before the command goes out: a reader that dies during this call is reported below,
    // while calls made after its death return empty without a further message.
    const bool wasRunning = process_->state() == QProcess::Running;
    if (!command.isEmpty())
        process_->write(line + '\n');
    QElapsedTimer took;
    took.start();
    // Where each call's time goes, where VELORA_READER_TRACE is set.
    const auto traced = qScopeGuard([&] {
        if (qEnvironmentVariableIsSet("VELORA_READER_TRACE"))
            std::fprintf(stderr, "reader %s: %lld ms\n", line.constData(), qlonglong(took.elapsed()));
    });
    QList<QByteArray> lines;
    bool ended = false;
    // The test's own event loop turns while the reader works, for a test that reads itself.
    waitUntil(
        [&] {
            // Reads what has arrived before looking at the process's state, so an answer sent just
            // before the reader exits still counts.
            while (process_->canReadLine()) {
                const QByteArray line = process_->readLine().trimmed();
                // Compared as text: the script must print the end line with exactly this spacing.
                if (line == R"({"end": true})") {
                    ended = true;
                    return true;
                }
                if (!line.isEmpty())
                    lines << line;
            }
            return process_->state() != QProcess::Running;
        },
        300s);
    // Every later read comes back empty: the test's failure says why, once.
    if (!ended && wasRunning)
        std::fprintf(stderr, "reader %s: no answer, the reader %s\n", line.constData(),
                     process_->state() == QProcess::Running ? "still works after 300 s"
                                                            : qPrintable(QStringLiteral("ended with %1").arg(process_->exitCode())));
    // An answer without its end line is dropped whole, so callers never take part of a tree for
    // all of it.
    return ended ? lines : QList<QByteArray>{};
}

QList<ReadObject> AttachedReader::tree() const
{
    QList<ReadObject> objects;
    for (const QByteArray& line : call({QStringLiteral("tree")}))
        objects << readObject(QJsonDocument::fromJson(line).object());
    return objects;
}

std::optional<ReadObject> AttachedReader::find(const QString& role, const QString& name, const QString& state) const
{
    // A null name goes out as JSON null, meaning any name; an empty string that is not null goes
    // out as "" and is a name like others.
    const auto lines = call({QStringLiteral("find"), role, name.isNull() ? QJsonValue() : QJsonValue(name), state});
    if (lines.isEmpty())
        return std::nullopt;
    return readObject(QJsonDocument::fromJson(lines.first()).object());
}

std::optional<ReadObject> AttachedReader::focus() const
{
    const auto lines = call({QStringLiteral("focus")});
    return lines.isEmpty() ? std::nullopt : focusOf(lines.first());
}

// Lines without a focus object are skipped here, so unlike in pressKeys() the entries need not
// match the lines one for one.
QList<ReadObject> AttachedReader::heard() const
{
    QList<ReadObject> objects;
    for (const QByteArray& line : call({QStringLiteral("heard")}))
        if (const auto focus = focusOf(line))
            objects << *focus;
    return objects;
}

QList<std::optional<ReadObject>> AttachedReader::pressKeys(const QStringList& keys) const
{
    QList<std::optional<ReadObject>> focus;
    for (const QByteArray& line : call(QJsonArray::fromStringList(QStringList{QStringLiteral("keys")} + keys)))
        focus << focusOf(line);
    return focus;
}

// Still waits for the reader's end line, so the command has been handled on return; what the keys
// bring about in the program may come later.
void AttachedReader::press(const QStringList& keys) const
{
    call(QJsonArray::fromStringList(QStringList{QStringLiteral("press")} + keys));
}

void AttachedReader::type(const QString& text) const
{
    call({QStringLiteral("type"), text});
}

// The loop over the key runs in the reader, so the whole walk is one call: walk("Tab", 40) sends
// ["walk","Tab",40,null] and gets a line back for each press. An empty list means that the reader
// gave no complete answer or pressed nothing.
QList<std::optional<ReadObject>> AttachedReader::walk(const QString& key, int bound, const QString& until) const
{
    QList<std::optional<ReadObject>> focus;
    for (const QByteArray& line : call({QStringLiteral("walk"), key, bound, until.isNull() ? QJsonValue() : QJsonValue(until)}))
        focus << focusOf(line);
    return focus;
}

} // namespace velora::test
