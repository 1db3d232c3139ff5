#include "support/Openbox.h"

#include "support/StopProcess.h"
#include "support/TestSupport.h"

#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>

namespace velora::test {

namespace {

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("openbox"));
}

// Openbox names its check window on the root before it answers every map: a window mapped in
// between is never taken in, and stays unmapped. It is ready once it has taken in one of ours.
bool takesInAWindow(const QString& display, std::chrono::steady_clock::time_point until)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray name = display.toLatin1();
    Display* connection = XOpenDisplay(display.isEmpty() ? nullptr : name.constData());
    if (!connection)
        return false;
    const ::Window window = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
    const Atom state = XInternAtom(connection, "WM_STATE", False);
    const auto takenIn = [&] {
        int count = 0;
        Atom* properties = XListProperties(connection, window, &count);
        const bool found = properties && std::find(properties, properties + count, state) != properties + count;
        if (properties)
            XFree(properties);
        return found;
    };
    // Framed by openbox: taken in, or on the way.
    const auto framed = [&] {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection, window, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        return parent != root;
    };
    bool taken = false;
    XMapWindow(connection, window);
    XSync(connection, False);
    for (auto asked = Clock::now(); !taken && Clock::now() < until; taken = takenIn()) {
        QThread::msleep(20);
        if (Clock::now() - asked < std::chrono::milliseconds(500) || framed())
            continue;
        // Dropped, or mapped before openbox looked: asked again.
        XUnmapWindow(connection, window);
        XMapWindow(connection, window);
        XSync(connection, False);
        asked = Clock::now();
    }
    XDestroyWindow(connection, window);
    XCloseDisplay(connection);
    return taken;
}

} // namespace

bool Openbox::isInstalled()
{
    return !program().isEmpty();
}

Openbox::Openbox(const QString& display, const std::function<bool()>& managed)
{
    if (!isInstalled())
        return;
    auto environment = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    process_.setProcessEnvironment(environment);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(program(), {QStringLiteral("--sm-disable")});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    running_ = waitUntil(managed, std::chrono::seconds(20)) && takesInAWindow(display, until);
    if (!running_)
        stopProcess(process_);
}

} // namespace velora::test
