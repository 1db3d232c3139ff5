/*
 * Reads and sets Plasma's desktop picture with small scripts sent to the shell over D-Bus. Each
 * script starts with the text from findDesktop, which leaves the matching desktops in the variable
 * `found`, and goes through evaluate, which waits for the reply. What the script prints comes back
 * as a string, and a failed call as none. setPicture prints nothing and judges success by that
 * difference alone.
 */
#include "desktop/KdeBackend.h"

#include "desktop/X11Workspaces.h"
#include "foundation/Console.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace velora::desktop {

namespace {

const QString service = QStringLiteral("org.kde.PlasmaShell");
// In milliseconds; the calling thread is blocked for up to this long.
constexpr int callTimeout = 5000;

// The part of the script that finds the monitor's desktop as `desktop`, or ends.
QString findDesktop(const Monitor& monitor)
{
    // `found` stays empty when no screen has exactly this geometry, and the script appended by the
    // caller has to deal with that.
    const QRect g = monitor.geometry;
    return QStringLiteral("var wanted = {x: %1, y: %2, width: %3, height: %4};\n"
                          "var found = desktops().filter(function (d) {\n"
                          "    var g = screenGeometry(d.screen);\n"
                          "    return g.x == wanted.x && g.y == wanted.y && g.width == wanted.width && g.height == wanted.height;\n"
                          "});\n")
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

std::optional<QString> evaluate(const QString& script)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Asking first gives a session without Plasma its own message and spares it the blocking call.
    if (!bus || !bus->isServiceRegistered(service)) {
        console(QStringLiteral("Plasma's shell %1 is not on the session bus").arg(service));
        return std::nullopt;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/PlasmaShell"), service,
                                                          QStringLiteral("evaluateScript"));
    message.setArguments({script});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, callTimeout);
    // An error reply and a timeout both end here, as neither is a ReplyMessage.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        console(QStringLiteral("Plasma's shell refused the desktop script: %1").arg(reply.errorMessage()));
        return std::nullopt;
    }
    // An empty string means the script ran and printed nothing, which callers must keep apart from
    // none.
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

} // namespace

KdeBackend::KdeBackend() : workspaces_(std::make_unique<X11Workspaces>()) {}

KdeBackend::~KdeBackend() = default;

QString KdeBackend::scriptLiteral(const QString& text)
{
    // A JSON string is a script string, except that the line and paragraph separators end a
    // line in older script engines.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // QJsonDocument holds only an array or object, so the text was wrapped in an array; dropping
    // the first and last character turns ["a\"b"] into "a\"b", with the quotes kept.
    literal = literal.mid(1, literal.size() - 2);
    literal.replace(QChar(0x2028), QLatin1String("\\u2028")).replace(QChar(0x2029), QLatin1String("\\u2029"));
    return literal;
}

std::optional<QString> KdeBackend::currentPicture(const Monitor& monitor) const
{
    // The config group must be chosen before readConfig, which reads the key from it. Without a
    // matching desktop nothing is printed, and the empty output ends as none below.
    const auto output = evaluate(findDesktop(monitor) +
                                 QStringLiteral("if (found.length > 0) {\n"
                                                "    found[0].currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                                                "    print(found[0].readConfig(\"Image\"));\n"
                                                "}\n"));
    if (!output)
        return std::nullopt;
    // Trimmed because print ends its output with a line break.
    const QUrl url(output->trimmed());
    if (!url.isLocalFile())
        return std::nullopt;
    return url.toLocalFile();
}

bool KdeBackend::setPicture(const Monitor& monitor, const QString& file, const QImage*)
{
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded(QUrl::FullyEncoded));
    // The URI is put into its own line before the pieces are joined, so a %20 in it never meets
    // another arg(). The throw is needed because with an empty `found` the script would otherwise
    // end normally and count as a success.
    const auto output = evaluate(findDesktop(monitor) + QStringLiteral("var image = %1;\n").arg(scriptLiteral(uri)) +
                                 QStringLiteral("if (found.length == 0) throw \"no desktop on the monitor\";\n"
                                                "found.forEach(function (d) {\n"
                                                "    d.wallpaperPlugin = \"org.kde.image\";\n"
                                                "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                                                "    d.writeConfig(\"Image\", image);\n"
                                                "});\n"));
    return output.has_value();
}

rx::Observable<rx::Unit> KdeBackend::workspaceChanges() const
{
    return workspaces_->changes();
}

} // namespace velora::desktop
