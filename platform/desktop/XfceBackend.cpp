/*
 * Reads and writes the picture of a monitor and workspace as xfconf properties, with blocking
 * calls on the session bus. Reading and setting both check serviceAvailable first, then build a
 * property path and go through call(), which writes reach by way of setFor and setProperty.
 * X11Workspaces supplies the workspace numbers and the stream of switches.
 */
#include "desktop/XfceBackend.h"

#include "desktop/X11Workspaces.h"
#include "foundation/Console.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace velora::desktop {

namespace {

const QString service = QStringLiteral("org.xfce.Xfconf");
const QString channel = QStringLiteral("xfce4-desktop");
// In milliseconds, for one blocking call. A timeout comes back as an error message, so setFor
// gives up after the first silent call: 5 s, not 10.
constexpr int callTimeout = 5000;

// The service owns its name, or the bus can start it.
bool serviceAvailable()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) {
        console(QStringLiteral("No session bus for the XFCE desktop settings"));
        return false;
    }
    if (bus->isServiceRegistered(service))
        return true;
    // A service that is not running still counts if the bus can start it, as the first call to its
    // name then launches it.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")),
        QDBus::Block, callTimeout);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().first().toStringList().contains(service))
        return true;
    console(QStringLiteral("The XFCE desktop settings service %1 is not on the session bus").arg(service));
    return false;
}

QDBusMessage call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/xfce/Xfconf"), QStringLiteral("org.xfce.Xfconf"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, callTimeout);
}

bool setProperty(const QString& property, const QVariant& value)
{
    // Wrapped in QDBusVariant because QtDBus would send a plain QVariant as the bare type it
    // holds, while the value has to travel as a variant.
    const QDBusMessage reply = call(QStringLiteral("SetProperty"), {channel, property, QVariant::fromValue(QDBusVariant(value))});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        console(QStringLiteral("XFCE refused %1: %2").arg(property, reply.errorMessage()));
        return false;
    }
    return true;
}

} // namespace

XfceBackend::XfceBackend() : workspaces_(std::make_unique<X11Workspaces>()) {}

XfceBackend::~XfceBackend() = default;

QString XfceBackend::propertyPath(const Monitor& monitor, int workspace, const QString& key)
{
    // Monitor "HDMI-1", workspace 2 and key "last-image" give
    // "/backdrop/screen0/monitorHDMI-1/workspace2/last-image".
    return QStringLiteral("/backdrop/screen0/monitor%1/workspace%2/%3").arg(monitor.name).arg(workspace).arg(key);
}

std::optional<QString> XfceBackend::currentPicture(const Monitor& monitor) const
{
    if (!serviceAvailable())
        return std::nullopt;
    const QDBusMessage reply = call(
        QStringLiteral("GetProperty"),
        {channel, propertyPath(monitor, X11Workspaces::currentWorkspace(), QStringLiteral("last-image"))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    // The type is checked before converting, as toString would turn a stored number 5 into the
    // file name "5".
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

bool XfceBackend::setFor(const Monitor& monitor, int workspace, const QString& file)
{
    // The style goes first, and a refusal there leaves last-image untouched.
    return setProperty(propertyPath(monitor, workspace, QStringLiteral("image-style")), 5) &&
           setProperty(propertyPath(monitor, workspace, QStringLiteral("last-image")), file);
}

bool XfceBackend::setPicture(const Monitor& monitor, const QString& file, const QImage*)
{
    // Only the file's name is sent, so the decoded image goes unused.
    return serviceAvailable() && setFor(monitor, X11Workspaces::currentWorkspace(), file);
}

void XfceBackend::setOnAllWorkspaces(const Monitor& monitor, const QString& file)
{
    if (!serviceAvailable())
        return;
    // Workspaces count from 0: with four of them, workspace0 to workspace3 are written. The first
    // failure ends the loop, and those already written keep the new picture.
    for (int workspace = 0; workspace < X11Workspaces::workspaceCount(); ++workspace)
        if (!setFor(monitor, workspace, file))
            return;
}

rx::Observable<rx::Unit> XfceBackend::workspaceChanges() const
{
    return workspaces_->changes();
}

} // namespace velora::desktop
