/*
 * Reads and sets GNOME's desktop picture by running the gsettings tool, which speaks GVariant
 * text. The setting names one picture for the whole desktop, so with several monitors setPicture
 * paints each one's picture into a single image and records in a JSON file which file went where.
 * currentPicture and the next setPicture use that record only while the setting still holds its
 * URI. Old files are removed only after the setting names the new picture.
 */
#include "desktop/GnomeBackend.h"

#include "desktop/AspectFill.h"
#include "desktop/Tool.h"
#include "desktop/X11Workspaces.h"
#include "foundation/Console.h"
#include "foundation/Date.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <QUrl>

namespace velora::desktop {

namespace {

const QString schema = QStringLiteral("org.gnome.desktop.background");

QString recordPath()
{
    return QDir(paths::dataDir()).filePath(QStringLiteral("composedPicture.json"));
}

// The composed picture's URI and which file each monitor shows in it.
struct Record {
    QString uri;
    QJsonObject screens;
};

// None when the file cannot be opened. Content that is not a JSON object gives a record with an
// empty URI and no screens.
std::optional<Record> readRecord()
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    return Record{object.value(QStringLiteral("uri")).toString(), object.value(QStringLiteral("screens")).toObject()};
}

bool writeRecord(const Record& record)
{
    // QSaveFile replaces the old record only on commit, so a failed write leaves the earlier one
    // whole.
    QSaveFile file(recordPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("uri"), record.uri}, {QStringLiteral("screens"), record.screens}})
                   .toJson(QJsonDocument::Compact));
    return file.commit();
}

QString fileUri(const QString& path)
{
    // Full encoding turns a space into %20 and leaves only ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
}

} // namespace

GnomeBackend::GnomeBackend(std::function<QList<Monitor>()> monitors, QString gsettings)
    : monitors_(std::move(monitors)), gsettings_(std::move(gsettings)), workspaces_(std::make_unique<X11Workspaces>())
{
}

// Defined here, where X11Workspaces is a complete type, as its unique_ptr needs for the deletion.
GnomeBackend::~GnomeBackend() = default;

QString GnomeBackend::variantString(const QString& text)
{
    QString escaped = text;
    // Backslashes are doubled first; the other way round, the backslash put before an apostrophe
    // would be doubled too and the apostrophe would end the string.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

std::optional<QString> GnomeBackend::parseVariantString(const QString& text)
{
    const QString trimmed = text.trimmed();
    // GVariant prints a string that contains an apostrophe in double quotes, so either quote may
    // open it, but the same one must close it.
    if (trimmed.size() < 2 || (trimmed.front() != QLatin1Char('\'') && trimmed.front() != QLatin1Char('"')) ||
        trimmed.back() != trimmed.front())
        return std::nullopt;
    QString result;
    for (qsizetype i = 1; i < trimmed.size() - 1; ++i) {
        QChar c = trimmed[i];
        // Apart from \n and \t, an escaped character stands for itself. The bound keeps the
        // closing quote from being taken as part of an escape.
        if (c == QLatin1Char('\\') && i + 1 < trimmed.size() - 1) {
            c = trimmed[++i];
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('t'))
                c = QLatin1Char('\t');
        }
        result.append(c);
    }
    return result;
}

std::optional<QString> GnomeBackend::pictureUri() const
{
    const auto output = runTool(gsettings_, {QStringLiteral("get"), schema, QStringLiteral("picture-uri")});
    if (!output)
        return std::nullopt;
    return parseVariantString(QString::fromUtf8(*output));
}

std::optional<QString> GnomeBackend::currentPicture(const Monitor& monitor) const
{
    const auto uri = pictureUri();
    if (!uri)
        return std::nullopt;
    if (const auto record = readRecord(); record && record->uri == *uri) {
        // A monitor without an entry gets no answer, as the composed file is not a picture of its
        // own.
        if (!record->screens.contains(monitor.key))
            return std::nullopt;
        return record->screens.value(monitor.key).toString();
    }
    const QUrl url(*uri, QUrl::StrictMode);
    if (!url.isLocalFile())
        return std::nullopt;
    return url.toLocalFile();
}

bool GnomeBackend::write(const QString& uri, const QString& options)
{
    // Both the light and the dark style get the picture. The first failing call ends the sequence
    // and makes the result false.
    for (const char* key : {"picture-uri", "picture-uri-dark"})
        if (!runTool(gsettings_, {QStringLiteral("set"), schema, QString::fromLatin1(key), variantString(uri)}))
            return false;
    return runTool(gsettings_, {QStringLiteral("set"), schema, QStringLiteral("picture-options"), variantString(options)})
        .has_value();
}

bool GnomeBackend::setPicture(const Monitor& monitor, const QString& file, const QImage* decoded)
{
    const QList<Monitor> monitors = monitors_();
    const auto previous = readRecord();
    if (monitors.size() <= 1) {
        // The desktop reads the file itself here, so `decoded` is not used and only the file's
        // existence is checked.
        if (!QFileInfo::exists(file)) {
            console(QStringLiteral("The desktop picture %1 does not exist").arg(file));
            return false;
        }
        if (!write(fileUri(file), QStringLiteral("zoom")))
            return false;
        // Left over from a time with several monitors; nothing needs it once the write has
        // succeeded.
        if (previous) {
            QFile::remove(QUrl(previous->uri).toLocalFile());
            QFile::remove(recordPath());
        }
        return true;
    }

    // Every monitor keeps what the composed picture showed on it while that is still shown.
    const auto shownUri = pictureUri();
    Record record;
    // When the setting was changed elsewhere in the meantime, the old entries are dropped and the
    // other monitors stay black in the new picture.
    if (previous && shownUri == previous->uri)
        record.screens = previous->screens;
    record.screens.insert(monitor.key, file);
    QRect desktop;
    // The bounding box of all monitors: 1920x1080 at 0,0 and 1280x1024 at 1920,0 give 3200x1080,
    // with a black strip below the smaller one.
    for (const Monitor& each : monitors)
        desktop = desktop.united(each.geometry);
    QImage composed(desktop.size(), QImage::Format_RGB32);
    composed.fill(Qt::black);
    QPainter painter(&composed);
    for (const Monitor& each : monitors) {
        if (!record.screens.contains(each.key))
            continue;
        const QString path = record.screens.value(each.key).toString();
        QImage picture = each.key == monitor.key && decoded ? *decoded : QImageReader(path).read();
        if (picture.isNull()) {
            // Only the requested monitor's picture is required. Another's unreadable file leaves
            // its place black, and its entry stays in the record.
            if (each.key == monitor.key) {
                console(QStringLiteral("Cannot read the desktop picture %1").arg(path));
                return false;
            }
            continue;
        }
        // Moves from desktop to image coordinates: with the desktop starting at x = 100, a monitor
        // at 2020 is drawn at 1920.
        painter.drawImage(each.geometry.topLeft() - desktop.topLeft(), aspectFilled(picture, each.geometry.size()));
    }
    painter.end();
    const QString composedPath = QDir(paths::dataDir())
                                     .filePath(QStringLiteral("desktop-%1.png").arg(Date::now().microseconds()));
    QImageWriter writer(composedPath, "png");
    if (!writer.write(composed)) {
        console(QStringLiteral("Cannot write the composed desktop picture %1: %2").arg(composedPath, writer.errorString()));
        return false;
    }
    record.uri = fileUri(composedPath);
    if (!write(record.uri, QStringLiteral("spanned"))) {
        QFile::remove(composedPath);
        return false;
    }
    // The desktop already shows the picture, so a failure here is reported but the set still
    // counts.
    if (!writeRecord(record))
        console(QStringLiteral("Cannot record the desktop picture in %1").arg(recordPath()));
    if (previous)
        QFile::remove(QUrl(previous->uri).toLocalFile());
    return true;
}

rx::Observable<rx::Unit> GnomeBackend::workspaceChanges() const
{
    return workspaces_->changes();
}

} // namespace velora::desktop
