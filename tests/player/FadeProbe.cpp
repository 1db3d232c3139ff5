// The desktop push service as the program runs it, on the display it is started on: the X11 root
// backend, overlay windows, the screens' own changes and the real clock. It first sets the
// picture named by its argument and says "ready"; then each line read from its standard input
// names a picture the player publishes for the first monitor. It says "fading" as a fade starts
// and "closed" as its overlay goes, and ends when its standard input ends.
#include "Preferences/UserDefaults.h"
#include "desktop/DesktopBackend.h"
#include "desktop/Monitor.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "player/DesktopOverlay.h"
#include "player/DesktopPushService.h"
#include "rx/qt/MainScheduler.h"
#include "support/FakeQueuePlayer.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

using namespace velora;

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Says when the service starts a fade and drops its overlay.
class SayingOverlay final : public DesktopOverlay {
public:
    explicit SayingOverlay(std::unique_ptr<DesktopOverlay> overlay) : overlay_(std::move(overlay)) {}
    void orderFront() override { overlay_->orderFront(); }
    void fade(const QImage& to, animation::Seconds duration, const animation::TimingFunction& timing,
              std::function<void()> completion) override
    {
        say("fading");
        overlay_->fade(to, duration, timing, std::move(completion));
    }
    void finishFade() override { overlay_->finishFade(); }
    void close() override
    {
        overlay_->close();
        say("closed");
    }

private:
    std::unique_ptr<DesktopOverlay> overlay_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Its only windows are the overlays, which come and go.
    application.setQuitOnLastWindowClosed(false);
    if (argc != 2)
        return 2;
    rx::installMainSchedulers();
    DesktopPushService::Desktop desktop = DesktopPushService::systemDesktop();
    if (!desktop.overlays || desktop.monitors().isEmpty())
        return 3;
    if (!desktop.backend->setPicture(desktop.monitors().front(), QString::fromLocal8Bit(argv[1]), nullptr))
        return 4;
    desktop.overlays = [system = desktop.overlays](const QImage& image, const desktop::Monitor& monitor) {
        return std::make_unique<SayingOverlay>(system(image, monitor));
    };
    auto player = std::make_shared<test::FakeQueuePlayer>();
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::tempPath());
    auto settings = UserDefaults::create(std::make_shared<DefaultsStore>(folder + QStringLiteral("/defaults.json")),
                                         std::make_shared<MemorySecretStore>());
    DesktopPushService service(player, nullptr, settings, desktop);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray read;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            application.quit();
            return;
        }
        read.append(buffer, count);
        for (qsizetype end = read.indexOf('\n'); end >= 0; end = read.indexOf('\n')) {
            const QString file = QString::fromLocal8Bit(read.left(end));
            read.remove(0, end + 1);
            player->publish({DesktopEntry{QUrl::fromLocalFile(file), desktop.monitors().front().key, true}});
        }
    });
    say("ready");
    return application.exec();
}
