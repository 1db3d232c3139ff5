/*
 * Keeps the record of a root's pixmap as one compact JSON object and reads it back. A record
 * counts as present once its pixmap number is positive; other values that are missing come back
 * empty, so an older record can still be read and then fails fits() for a monitor it has a picture
 * for. path() ties reading and writing to the same file.
 */
#include "desktop/RootRecord.h"

#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace velora::desktop {

namespace {

QJsonArray toJson(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Anything but an array of four gives the null rectangle, whose size is 0 by 0.
QRect rectFrom(const QJsonValue& value)
{
    const QJsonArray numbers = value.toArray();
    return numbers.size() == 4 ? QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt())
                               : QRect();
}

} // namespace

QString RootRecord::path(int xScreen)
{
    const QString name = xScreen == 0 ? QStringLiteral("currentPicture.json")
                                      : QStringLiteral("currentPicture-%1.json").arg(xScreen);
    return QDir(paths::dataDir()).filePath(name);
}

std::optional<RootRecord> RootRecord::read(int xScreen)
{
    QFile file(path(xScreen));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const qint64 pixmap = object.value(QStringLiteral("pixmap")).toInteger();
    // An unreadable document or a missing number arrives here as 0, so both end as no record.
    if (pixmap <= 0)
        return std::nullopt;
    RootRecord record{static_cast<unsigned long>(pixmap), object.value(QStringLiteral("screens")).toObject(), {}, {}};
    record.root = rectFrom(object.value(QStringLiteral("root"))).size();
    const QJsonObject areas = object.value(QStringLiteral("areas")).toObject();
    for (auto area = areas.begin(); area != areas.end(); ++area)
        record.areas.insert(area.key(), rectFrom(area.value()));
    return record;
}

bool RootRecord::write(int xScreen) const
{
    // QSaveFile replaces the old file only in commit(), so a failed write leaves the previous
    // record whole.
    QSaveFile file(path(xScreen));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QJsonObject kept;
    for (auto area = areas.begin(); area != areas.end(); ++area)
        kept.insert(area.key(), toJson(area.value()));
    // The root's size is stored as a rectangle at the origin, 1920 by 1080 as [0,0,1920,1080], so
    // rectFrom() reads it too.
    const QJsonObject object{{QStringLiteral("pixmap"), qint64(pixmap)},
                             {QStringLiteral("screens"), screens},
                             {QStringLiteral("root"), toJson(QRect(QPoint(), root))},
                             {QStringLiteral("areas"), kept}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool RootRecord::fits(const RootLayout& now) const
{
    if (root != now.root)
        return false;
    // A monitor without a picture cannot spoil the fit; one with a picture but no kept area
    // compares with a null rectangle and does.
    for (const Monitor& monitor : now.monitors)
        if (screens.contains(monitor.key) && areas.value(monitor.key) != monitor.geometry)
            return false;
    return true;
}

} // namespace velora::desktop
