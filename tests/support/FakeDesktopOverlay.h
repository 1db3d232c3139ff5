#pragma once

#include "player/DesktopOverlay.h"
#include "rx/Schedulers.h"

#include <QColor>
#include <QStringList>
#include <memory>

namespace velora::test {

// An overlay that logs what it shows as the colour name of the picture's centre, and ends its
// fade after the fade's duration on the main scheduler (virtual time under a test scope):
// "show <key> <colour>", "fade <key> <colour>", "close <key>".
class FakeDesktopOverlay final : public DesktopOverlay {
public:
    FakeDesktopOverlay(QStringList& log, QString key, const QImage& image) : log_(log), key_(std::move(key)), image_(image) {}

    static QString colourName(const QImage& image)
    {
        if (image.isNull())
            return QStringLiteral("none");
        const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
        return colour.name();
    }

    void orderFront() override { log_.append(QStringLiteral("show %1 %2").arg(key_, colourName(image_))); }
    void fade(const QImage& to, animation::Seconds duration, const animation::TimingFunction&,
              std::function<void()> completion) override
    {
        log_.append(QStringLiteral("fade %1 %2").arg(key_, colourName(to)));
        rx::Schedulers::main()->scheduleAfter(std::chrono::duration_cast<rx::Duration>(duration),
                                              std::move(completion));
    }
    void close() override { log_.append(QStringLiteral("close %1").arg(key_)); }

private:
    QStringList& log_;
    QString key_;
    QImage image_;
};

} // namespace velora::test
