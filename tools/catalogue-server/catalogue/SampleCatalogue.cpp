#include "SampleCatalogue.h"

#include "Catalogue.h"
#include "KeptFolder.h"
#include "PasswordHash.h"
#include "RandomSecret.h"
#include "foundation/Error.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

namespace velora::catalogue {

namespace {

constexpr int kImagesPerCollection = 4;

struct Theme {
    const char* category;
    const char* collections[2];
    const char* tags[3];
    // The screens title a picture by its id, so the ids are the pictures' names, in the words
    // an id may hold.
    const char* pictures[2][kImagesPerCollection];
};

constexpr Theme kThemes[] = {
    {"Nature", {"Mountain Mornings", "Quiet Forests"}, {"mountain", "forest", "mist"},
     {{"First-Light", "Alpine-Dawn", "Misty-Ridge", "Summit-Glow"},
      {"Still-Pines", "Fern-Hollow", "Mossy-Trail", "Silent-Grove"}}},
    {"Cities", {"Night Lights", "Rooftops"}, {"city", "night", "skyline"},
     {{"Neon-Avenue", "Harbour-Lights", "Midnight-Glow", "Late-Tram"},
      {"Chimney-Row", "Tin-Roofs", "Attic-Windows", "Skyline-Terrace"}}},
    {"Abstract", {"Soft Gradients", "Bold Shapes"}, {"gradient", "shape", "colour"},
     {{"Peach-Haze", "Lilac-Fade", "Dusk-Blend", "Pale-Horizon"},
      {"Red-Arc", "Stacked-Blocks", "Sharp-Angles", "Big-Circle"}}},
};
// Width of each size class at 16:10; the original is what the desktop gets.
constexpr std::pair<const char*, int> kSizes[] = {{"original", 1920}, {"large", 1280}, {"medium", 640}, {"small", 240}};

QString slugOf(const QString& title)
{
    return title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

// The colour in the middle, by lightness, of the rows from `top` to `bottom`: what the picture
// shows there for the most part.
QColor middleColour(const QImage& image, int top, int bottom)
{
    std::vector<QRgb> colours;
    for (int y = top; y < bottom; y += 8)
        for (int x = 0; x < image.width(); x += 8)
            colours.push_back(image.pixel(x, y));
    const auto middle = colours.begin() + std::ptrdiff_t(colours.size() / 2);
    std::nth_element(colours.begin(), middle, colours.end(), [](QRgb a, QRgb b) { return qGray(a) < qGray(b); });
    return QColor(*middle);
}

// A landscape-like picture: a sky gradient, a sun and three ridges, all from one seed so the
// same id always gives the same picture. Its palette is what it shows: the colour of its upper
// third (the sky, where titles are drawn over it) and of its bottom band.
QImage drawPicture(quint32 seed, QColor* dominant, QColor* bottom)
{
    QRandomGenerator random(seed);
    const int width = kSizes[0].second;
    const int height = width * 10 / 16;
    const QColor sky = QColor::fromHsv(random.bounded(360), 90 + random.bounded(120), 160 + random.bounded(90));
    const QColor ground = QColor::fromHsv((sky.hue() + 150 + random.bounded(60)) % 360, 120 + random.bounded(100),
                                          40 + random.bounded(60));
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, sky.lighter(130));
    gradient.setColorAt(1, sky.darker(120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv(40 + random.bounded(20), 60, 255));
    const int sun = height / 8 + random.bounded(height / 10);
    painter.drawEllipse(QPoint(width / 5 + random.bounded(width * 3 / 5), height / 4), sun, sun);
    for (int ridge = 0; ridge < 3; ++ridge) {
        QPainterPath path(QPointF(0, height));
        const int base = height / 2 + ridge * height / 8;
        for (int x = 0; x <= width; x += width / 8)
            path.lineTo(x, base - random.bounded(height / 5));
        path.lineTo(width, height);
        path.closeSubpath();
        painter.setBrush(ground.lighter(160 - ridge * 30));
        painter.drawPath(path);
    }
    painter.end();
    *dominant = middleColour(image, 0, height / 3);
    *bottom = middleColour(image, height * 9 / 10, height);
    return image;
}

QByteArray jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

// The entries of a catalogue folder that a sample puts there, the catalogue last.
constexpr const char* kSampleEntries[] = {"pictures", "accounts.json", "catalogue.json"};

// Samples of the folder `rootName` are drawn in folders of these names beside it.
QString drawingPrefix(const QString& rootName)
{
    return QStringLiteral(".%1.drawing-").arg(rootName);
}

bool isDrawingName(const QString& name, const QString& rootName)
{
    // What follows the prefix is randomSecret(6): eight characters of base64url.
    static const QRegularExpression secret(QStringLiteral("^[A-Za-z0-9_-]{8}$"));
    const QString prefix = drawingPrefix(rootName);
    return name.startsWith(prefix) && secret.match(QStringView(name).mid(prefix.size())).hasMatch();
}

// A start holds this lock on the folder it draws in as long as it lives, so that another start
// tells it from one a killed start left; whether it was taken.
bool lockDrawing(int folder)
{
    return ::flock(folder, LOCK_EX | LOCK_NB) == 0;
}

// Removes the drawing folders of `rootName` that ended starts left: this user's, reached by no
// link and locked by no start.
void removeDrawingsLeft(const KeptFolder& parent, const QString& rootName)
{
    for (const QString& name : parent.names()) {
        if (!isDrawingName(name, rootName))
            continue;
        const KeptFolder::Descriptor folder = parent.ownFolder(name);
        if (folder && lockDrawing(folder.get()))
            parent.removeFolder(name, folder);
    }
}

// The folder the sample is drawn in, beside `root`, locked while it lives, and removed unless it
// was put in place.
class DrawingFolder {
public:
    DrawingFolder(const KeptFolder& parent, const QString& rootName)
        : parent_(parent), folder_(make(parent, rootName, name_))
    {
    }
    ~DrawingFolder()
    {
        if (!placed_)
            parent_.removeFolder(name_);
    }
    DrawingFolder(const DrawingFolder&) = delete;
    DrawingFolder& operator=(const DrawingFolder&) = delete;

    const KeptFolder& folder() const { return folder_; }
    // Puts it in place of `root`, a missing or empty folder, by renaming it; into a folder that
    // holds something already, its files are renamed there one by one, the catalogue last, none
    // over a name taken meanwhile (those moved then go back).
    void place(const QString& root)
    {
        folder_.sync();
        // Others may have been let in while it was drawn.
        if (const QString fault = parent_.othersCanRenameIn(); !fault.isEmpty())
            throw Error(QStringLiteral("cannot put the sample catalogue in %1: %2 %3").arg(root, parent_.path(), fault));
        const QString rootName = QFileInfo(root).fileName();
        const QByteArray drawn = QFile::encodeName(name_);
        const auto cannot = [&root] {
            return Error(QStringLiteral("cannot put the sample catalogue in %1: %2")
                             .arg(root, QString::fromLocal8Bit(strerror(errno))));
        };
        if (::renameat(parent_.descriptor(), drawn.constData(), parent_.descriptor(),
                       QFile::encodeName(rootName).constData()) != 0) {
            if (errno != ENOTEMPTY && errno != EEXIST)
                throw cannot();
            // Made meanwhile: its files go there only where it is this user's alone.
            const KeptFolder target = KeptFolder::open(root);
            for (size_t moved = 0; moved < std::size(kSampleEntries); ++moved) {
                if (::renameat2(folder_.descriptor(), kSampleEntries[moved], target.descriptor(), kSampleEntries[moved],
                                RENAME_NOREPLACE) == 0)
                    continue;
                // Something took one of the names meanwhile: what was moved goes back, to be removed.
                const Error error = cannot();
                while (moved-- > 0)
                    ::renameat2(target.descriptor(), kSampleEntries[moved], folder_.descriptor(), kSampleEntries[moved],
                                RENAME_NOREPLACE);
                throw error;
            }
            target.sync();
            return;
        }
        placed_ = true;
        parent_.sync();
    }

private:
    // A new drawing folder, locked, its name in `name`. One that another start removed before it
    // was locked is given up for another.
    static KeptFolder make(const KeptFolder& parent, const QString& rootName, QString& name)
    {
        for (int attempt = 0;; ++attempt) {
            name = drawingPrefix(rootName) + randomSecret(6);
            KeptFolder folder = parent.makeFolder(name);
            struct stat info {};
            if (lockDrawing(folder.descriptor()) && ::fstat(folder.descriptor(), &info) == 0 && info.st_nlink > 0)
                return folder;
            if (attempt == 2)
                throw Error(QStringLiteral("cannot draw the sample catalogue in %1: another start removes what is "
                                           "drawn there")
                                .arg(parent.path()));
        }
    }

    const KeptFolder& parent_;
    QString name_;
    KeptFolder folder_;
    bool placed_ = false;
};

// Throws where `root` cannot take a sample: it is not a folder, or it holds what a sample would
// put there; nothing there is replaced.
void checkRootTakesSample(const KeptFolder& parent, const QString& root, const QString& rootName)
{
    const QByteArray encoded = QFile::encodeName(rootName);
    struct stat info {};
    if (::fstatat(parent.descriptor(), encoded.constData(), &info, 0) != 0)
        return;
    if (!S_ISDIR(info.st_mode))
        throw Error(QStringLiteral("cannot write a sample catalogue into %1: it is not a folder").arg(root));
    // Judged as serving will judge it, before anything is drawn or said.
    const KeptFolder target = KeptFolder::open(root);
    for (const char* entry : kSampleEntries) {
        if (::fstatat(target.descriptor(), entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (std::strcmp(entry, "catalogue.json") == 0)
            throw Error(QStringLiteral("%1 already holds a catalogue").arg(root));
        throw Error(QStringLiteral("cannot write a sample catalogue into %1: it holds %2 already, which is left as it is")
                        .arg(root, QLatin1String(entry)));
    }
}

} // namespace

QString generateSampleCatalogue(const QString& root, QString* password, const std::function<bool()>& stopped)
{
    const QFileInfo rootInfo(QDir::cleanPath(QDir(root).absolutePath()));
    if (!QDir().mkpath(rootInfo.absolutePath()))
        throw Error(QStringLiteral("cannot create %1").arg(rootInfo.absolutePath()));
    // Drawn whole in a folder of its own, then renamed into place: a run ended at any moment
    // leaves either no catalogue or all of it. That holds only where no one else can rename
    // what is drawn there, or put their own in its place.
    const KeptFolder parent = KeptFolder::openAsIs(rootInfo.absolutePath());
    if (const QString fault = parent.othersCanRenameIn(); !fault.isEmpty())
        throw Error(QStringLiteral("cannot draw the sample catalogue in %1: it %2").arg(parent.path(), fault));
    checkRootTakesSample(parent, root, rootInfo.fileName());
    removeDrawingsLeft(parent, rootInfo.fileName());
    DrawingFolder drawing(parent, rootInfo.fileName());
    const KeptFolder& dir = drawing.folder();
    const KeptFolder picturesFolder = dir.makeFolder(QStringLiteral("pictures"));

    QJsonArray images, collections, categories, featured, popular, all;
    int imageNumber = 0;
    for (const Theme& theme : kThemes) {
        const QString categoryId = QStringLiteral("cat-") + slugOf(QLatin1String(theme.category));
        QJsonArray members;
        for (int c = 0; c < 2; ++c) {
            const QString name = QLatin1String(theme.collections[c]);
            const QString collectionId = QStringLiteral("cln-") + slugOf(name);
            QJsonArray pictures;
            for (int i = 0; i < kImagesPerCollection; ++i, ++imageNumber) {
                const QString imageId = QLatin1String(theme.pictures[c][i]);
                if (stopped && stopped())
                    return {};
                QColor dominant, bottom;
                const QImage original = drawPicture(quint32(imageNumber * 7919 + 17), &dominant, &bottom);
                const KeptFolder imageFolder = picturesFolder.makeFolder(imageId);
                for (const auto& [kind, width] : kSizes) {
                    const QString file = QStringLiteral("%1.jpg").arg(QLatin1String(kind));
                    const QImage scaled = width == original.width()
                                              ? original
                                              : original.scaledToWidth(width, Qt::SmoothTransformation);
                    QByteArray bytes;
                    QBuffer buffer(&bytes);
                    if (!buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "JPEG", 85))
                        throw Error(QStringLiteral("cannot write %1").arg(imageFolder.pathOf(file)));
                    imageFolder.create(file, bytes, 0644);
                }
                images.append(QJsonObject{
                    {QStringLiteral("id"), imageId},
                    {QStringLiteral("slug"), slugOf(imageId)},
                    {QStringLiteral("source"), QStringLiteral("Drawn by the Velora catalogue server")},
                    {QStringLiteral("author"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Velora Sample")},
                                                           {QStringLiteral("page"), QStringLiteral("https://example.org/")}}},
                    {QStringLiteral("tags"), QJsonArray{QLatin1String(theme.tags[i % 3]),
                                                        QLatin1String(theme.tags[(i + 1) % 3])}},
                    {QStringLiteral("palette"), QJsonObject{{QStringLiteral("dominant"), dominant.name()},
                                                            {QStringLiteral("bottom"), bottom.name()}}},
                });
                pictures.append(imageId);
            }
            collections.append(QJsonObject{{QStringLiteral("id"), collectionId},
                                           {QStringLiteral("title"), name},
                                           {QStringLiteral("slug"), slugOf(name)},
                                           {QStringLiteral("subtitle"), QStringLiteral("%1 pictures").arg(kImagesPerCollection)},
                                           {QStringLiteral("thumbnail"), pictures.first()},
                                           {QStringLiteral("images"), pictures}});
            members.append(collectionId);
            const QJsonObject segment{{QStringLiteral("type"), QStringLiteral("collection")}, {QStringLiteral("id"), collectionId}};
            (collections.size() % 2 ? featured : popular).append(segment);
            all.append(segment);
        }
        categories.append(QJsonObject{{QStringLiteral("id"), categoryId},
                                      {QStringLiteral("title"), QLatin1String(theme.category)},
                                      {QStringLiteral("slug"), slugOf(QLatin1String(theme.category))},
                                      {QStringLiteral("thumbnail"), images.last()[QStringLiteral("id")]},
                                      {QStringLiteral("collections"), members}});
    }

    QJsonArray categorySegments;
    for (const QJsonValue& category : categories)
        categorySegments.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("category")},
                                            {QStringLiteral("id"), category[QStringLiteral("id")]}});
    auto section = [](const char* id, const char* style, const char* title, int order, const QJsonArray& segments) {
        return QJsonObject{{QStringLiteral("id"), QLatin1String(id)}, {QStringLiteral("style"), QLatin1String(style)},
                           {QStringLiteral("title"), QLatin1String(title)}, {QStringLiteral("order"), order},
                           {QStringLiteral("segments"), segments}};
    };
    const QJsonArray sections{section("sec-featured", "carousel", "Featured", 0, featured),
                              section("sec-categories", "circular", "Categories", 1, categorySegments),
                              section("sec-popular", "rectangular", "Popular", 2, popular),
                              section("sec-all", "grid", "All collections", 3, all)};

    dir.create(QStringLiteral("catalogue.json"),
               jsonText({{QStringLiteral("images"), images}, {QStringLiteral("collections"), collections},
                         {QStringLiteral("categories"), categories}, {QStringLiteral("sections"), sections}}),
               0644);

    const QString token = randomSecret(24);
    const QString secretPassword = randomSecret(12);
    dir.create(QStringLiteral("accounts.json"),
               jsonText({{QStringLiteral("accounts"),
                          QJsonArray{QJsonObject{{QStringLiteral("token"), token},
                                                 {QStringLiteral("name"), sampleAccountName},
                                                 {QStringLiteral("passwordHash"), hashPassword(secretPassword)}}}}}),
               0600);
    if (stopped && stopped())
        return {};
    drawing.place(rootInfo.filePath());
    if (password)
        *password = secretPassword;
    return token;
}

} // namespace velora::catalogue
