#pragma once

#include "support/ChildProcess.h"

#include <QJsonArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace velora::test {

// One object as a screen reader reads it over AT-SPI: "push button", "filler", "text"...
struct ReadObject {
    QString role;
    QString name;
    QString description;  // what a reader says after the name: a field's refusal, say
    QStringList states;  // "focused", "checked", "pressed", "showing"...
    int depth = 0;       // in the tree of the program's windows
    QString id;          // the same object while it lives, unlike its name
    bool has(const QString& state) const { return states.contains(state); }
};

// What an AT-SPI screen reader (as Orca does) hears from a program this test starts: a session
// bus of the test's own, on which the accessibility bus starts as the desktop starts it, and a
// reader in Python (tests/support/atspi-reader.py) that reads the program's tree or presses keys
// and tells where the focus went. Usage, under an X display with a window manager:
//
//     test::ScreenReader reader;
//     if (const QString missing = test::ScreenReader::missing(); !missing.isEmpty())
//         GTEST_SKIP() << missing.toStdString();
//     program.setProcessEnvironment(reader.environment(home.environment(...)));
//     program.start(...);  // wait for its window to be active
//     const auto walk = reader.pressKeys(program.processId(), QStringList(20, "Tab"));
//     for (const auto& focus : walk) ...  // nullopt: the key moved the focus nowhere
//
// A test may read its own windows: with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in its environment
// (the ENV of its ctest entry), a ScreenReader(ScreenReader::Bus::Session) reads this process
// over the session bus the test runs on; the test's event loop answers while the reader waits.
class ScreenReader {
public:
    enum class Bus { Own, Session };
    // `display` is the X display the reader presses keys on and the program shows on; $DISPLAY
    // where empty.
    explicit ScreenReader(Bus bus = Bus::Own, const QString& display = {});
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Why no reader can run here (no python3-pyatspi, no bus, no xdotool); empty when one can.
    static QString missing();

    // Says on the test's own bus that a screen reader runs, as Orca does at its start: the
    // accessibility bus's status ScreenReaderEnabled, set true. From then on the environment
    // leaves Qt's accessibility to that status. Whether the bus took it.
    bool announce();

    // `base` with the test's session bus and accessibility on (always, unless announced), for the
    // program to read.
    QProcessEnvironment environment(const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) const;
    const QString& busAddress() const { return address_; }

    // Every object of the program's windows, depth first.
    QList<ReadObject> tree(qint64 pid) const;
    // Presses each key (xdotool's names) on the active window; after each, the object the reader
    // was told got the focus, or nothing when no focus change was told.
    QList<std::optional<ReadObject>> pressKeys(qint64 pid, const QStringList& keys) const;
    // Types `text` on the active window, key by key.
    void type(qint64 pid, const QString& text) const;

private:
    friend class AttachedReader;
    QList<QByteArray> run(const QStringList& arguments) const;

    // Where the accessibility bus puts its socket: a path named by the display alone would be
    // another reader's on the same display, and that bus takes it away as it ends.
    QTemporaryDir runtime_;
    ChildProcess daemon_;
    QString address_;
    QString display_;
    bool announced_ = false;
};

// A reader that stays with one program while it lives: one reader process, its focus listener
// on throughout, so that a walk of many keys and reads costs a round trip each instead of a
// reader's start each. Usage, the program's window active:
//
//     test::AttachedReader attached(reader, program.processId());
//     const auto round = attached.walk("Tab", 40);  // stops where it came back
//     attached.press({"Return"});                  // then wait for what the key does
class AttachedReader {
public:
    AttachedReader(const ScreenReader& reader, qint64 pid);
    ~AttachedReader();
    AttachedReader(const AttachedReader&) = delete;
    AttachedReader& operator=(const AttachedReader&) = delete;

    // False where the reader never found the program on the bus.
    bool isAttached() const;
    QList<ReadObject> tree() const;
    // The first object of `role` named `name` (any name where null) in `state`, read in the
    // order of the tree and no further.
    std::optional<ReadObject> find(const QString& role, const QString& name, const QString& state) const;
    // What has the keyboard: the object the reader last heard take it, while it keeps it.
    std::optional<ReadObject> focus() const;
    // Every object the reader was told took the keyboard since it attached or since the last
    // call, in turn.
    QList<ReadObject> heard() const;
    // As ScreenReader::pressKeys: after each key, the object the focus went to.
    QList<std::optional<ReadObject>> pressKeys(const QStringList& keys) const;
    // The keys pressed, waiting for nothing: the caller waits for what they do.
    void press(const QStringList& keys) const;
    void type(const QString& text) const;
    // `key` pressed until the focus is back on the object its first press took it to, or on one
    // named `until` (where not null), or moves nowhere, at most `bound` times: where it went
    // after each press.
    QList<std::optional<ReadObject>> walk(const QString& key, int bound, const QString& until = {}) const;

private:
    QList<QByteArray> call(const QJsonArray& command) const;

    std::unique_ptr<ChildProcess> process_;
};

} // namespace velora::test
