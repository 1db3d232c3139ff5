#include "support/StopProcess.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace velora;

namespace {

// An X server of two screens on the first free display from :68 on, for as long as it lives.
class TwoScreenDisplay {
public:
    TwoScreenDisplay()
    {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty())
            return;
        for (int number = 68; number < 100 && name_.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            auto process = std::make_unique<QProcess>();
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
            // Without -noreset the server starts afresh when its last client leaves, roots and all.
            process->start(server, {QStringLiteral(":%1").arg(number), QStringLiteral("-noreset"),
                                    QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                    QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                                    QStringLiteral("-screen"), QStringLiteral("1"), QStringLiteral("800x600x24")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            test::waitUntil([&] { return QFile::exists(socket) || process->state() == QProcess::NotRunning; });
            if (process->state() == QProcess::Running && QFile::exists(socket)) {
                name_ = QStringLiteral(":%1").arg(number);
                server_ = std::move(process);
            } else {
                test::stopProcess(*process);
            }
        }
    }
    ~TwoScreenDisplay()
    {
        if (server_)
            test::stopProcess(*server_);
    }
    // Empty when no server could start.
    const QString& name() const { return name_; }

private:
    QString name_;
    std::unique_ptr<QProcess> server_;
};

} // namespace

TEST(ScreensOfTwoXScreens, EachMonitorHasItsOwnKeyAndItsOwnRootIsPainted)
{
    const TwoScreenDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "no Xvfb of two screens could start";
    QTemporaryDir dir;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start(QStringLiteral(SCREENS_PROBE), {dir.path(), QStringLiteral("#ff0000"), QStringLiteral("#0000ff")});
    ASSERT_TRUE(test::waitUntil([&] { return probe.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    ASSERT_EQ(probe.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // The root of each X screen, read independently of the code under test.
    const test::X11Probe first((display.name() + QStringLiteral(".0")).toLatin1());
    const test::X11Probe second((display.name() + QStringLiteral(".1")).toLatin1());
    ASSERT_TRUE(first.isOpen() && second.isOpen());
    ASSERT_EQ(first.outputs().size(), 1);
    ASSERT_EQ(second.outputs().size(), 1);
    const QString firstKey = QString::number(first.outputs().front());
    const QString secondKey = QString::number(second.outputs().front());
    const QString firstPicture = dir.filePath(QStringLiteral("picture-0.png"));
    const QString secondPicture = dir.filePath(QStringLiteral("picture-1.png"));
    // The first X screen's key is its output id, as on a display of one screen.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("monitor %1 0").arg(firstKey), QStringLiteral("monitor %1 1").arg(secondKey),
                                  QStringLiteral("set %1 true %2").arg(firstKey, firstPicture),
                                  QStringLiteral("set %1 true %2").arg(secondKey, secondPicture)}));
    EXPECT_EQ(first.rootColour({320, 240}), QColor(255, 0, 0));
    EXPECT_EQ(second.rootColour({400, 300}), QColor(0, 0, 255));
    EXPECT_NE(first.property("_XROOTPMAP_ID"), 0u);
    EXPECT_NE(second.property("_XROOTPMAP_ID"), 0u);
}
