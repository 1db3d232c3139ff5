/*
 * Sets pictures through the GNOME backend and reads the settings back with the gsettings tool, so
 * a value counts only once it is in the store. With one monitor the picture's own path goes in as
 * a file URI with the zoom option; with two, a composed picture goes in as spanned. The last test
 * leaves the fixture aside for a tool that is absent or too slow.
 */
#include "desktop/GnomeBackend.h"
#include "desktop/Tool.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

using namespace velora;
using desktop::GnomeBackend;
using desktop::Monitor;

namespace {

// The real gsettings tool on its key-file store in the temporary configuration folder: no bus.
struct Gnome : ::testing::Test {
    test::TemporaryXdgDirs dirs;
    QList<Monitor> monitors{{"1", "one", QRect(0, 0, 640, 400)}};
    // The callback reads `monitors` at the time of each call, so a test can replace the list after
    // the backend is built.
    GnomeBackend backend{[this] { return monitors; }};
    Gnome() { qputenv("GSETTINGS_BACKEND", "keyfile"); }
    ~Gnome() override { qunsetenv("GSETTINGS_BACKEND"); }

    QString get(const QString& key)
    {
        // A failed run and output that does not parse both give "?", which matches no expected URI
        // or option.
        const auto output = desktop::runTool("gsettings", {"get", "org.gnome.desktop.background", key});
        return output ? GnomeBackend::parseVariantString(QString::fromUtf8(*output)).value_or("?") : "?";
    }
};

} // namespace

TEST_F(Gnome, AnyPathReachesTheSettingsAsAnEncodedFileUri)
{
    const QStringList names{"plain.png", "with space.png", "it's \"quoted\".png", "100%.png", "grüße 画.png",
                            "line\nbreak.png", "back\\slash.png"};
    for (const QString& name : names) {
        const QString path = QDir(dirs.root()).filePath(name);
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(path, "PNG"));
        ASSERT_TRUE(backend.setPicture(monitors[0], path, nullptr)) << name.toStdString();
        const QString uri = get("picture-uri");
        EXPECT_TRUE(uri.startsWith("file:///")) << uri.toStdString();
        // Codes 33 to 126 pass, the double quote excepted: a space (32), a newline (10) or ü (252)
        // must arrive percent-encoded.
        for (const QChar c : uri)
            EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127 && c != '"') << uri.toStdString();
        // Tolerant parsing would mend the bare % of 100%.png into %25 and hide a missing encoding.
        EXPECT_EQ(QUrl(uri, QUrl::StrictMode).toLocalFile(), path);
        EXPECT_EQ(get("picture-uri-dark"), uri);
        EXPECT_EQ(get("picture-options"), "zoom");
        EXPECT_EQ(backend.currentPicture(monitors[0]), path);
    }
}

TEST_F(Gnome, SeveralMonitorsShareOneComposedPictureRenamedEachTime)
{
    monitors = {{"1", "left", QRect(0, 0, 200, 100)}, {"2", "right", QRect(200, 0, 100, 100)}};
    const QString red = test::savePicture(test::columns({{40, Qt::red}}, 20), dirs.root(), "red.png");
    const QString blue = test::savePicture(test::columns({{10, Qt::blue}}, 10), dirs.root(), "blue.png");
    ASSERT_TRUE(backend.setPicture(monitors[0], red, nullptr));
    const QString first = QUrl(get("picture-uri")).toLocalFile();
    ASSERT_TRUE(backend.setPicture(monitors[1], blue, nullptr));
    const QString second = QUrl(get("picture-uri")).toLocalFile();
    EXPECT_NE(first, second);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(get("picture-options"), "spanned");
    const QImage composed(second);
    // Both areas together span 300x100: x = 100 lies in the left monitor's 0 to 199, x = 250 in
    // the right one's 200 to 299.
    ASSERT_EQ(composed.size(), QSize(300, 100));
    EXPECT_EQ(composed.pixelColor(100, 50), QColor(Qt::red));
    EXPECT_EQ(composed.pixelColor(250, 50), QColor(Qt::blue));
    EXPECT_EQ(backend.currentPicture(monitors[0]), red);
    EXPECT_EQ(backend.currentPicture(monitors[1]), blue);
}

TEST(GnomeTools, AMissingOrHungToolIsAFailureWithOneLine)
{
    {
        // The block ends this capture before the next starts, so each counts its own line.
        test::ConsoleCapture console;
        GnomeBackend missing([] { return QList<Monitor>(); }, "/nonexistent/gsettings");
        EXPECT_FALSE(missing.setPicture({"1", "one", QRect(0, 0, 10, 10)}, "/etc/hostname", nullptr));
        EXPECT_EQ(console.lines().size(), 1);
    }
    test::ConsoleCapture console;
    EXPECT_FALSE(desktop::runTool("sleep", {"30"}, std::chrono::milliseconds(100)));
    EXPECT_EQ(console.lines().size(), 1);
}
