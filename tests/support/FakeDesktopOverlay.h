#pragma once

#include "player/DesktopOverlay.h"
#include "rx/Schedulers.h"

#include <QColor>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

namespace velora::test {

// An overlay that logs what it shows as the colour name of the picture's centre, and ends its
// fade after the fade's duration on the main scheduler (virtual time under a test scope), or when
// told to: "show <key> <colour>", "fade <key> <colour>", "end <key>", "close <key>".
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
        *completion_ = std::move(completion);
        rx::Schedulers::main()->scheduleAfter(std::chrono::duration_cast<rx::Duration>(duration),
                                              [completion = completion_] {
                                                  if (auto done = std::exchange(*completion, {}))
                                                      done();
                                              });
    }
    void finishFade() override
    {
        if (!*completion_)
            return;
        log_.append(QStringLiteral("end %1").arg(key_));
        std::exchange(*completion_, {})();
    }
    void close() override { log_.append(QStringLiteral("close %1").arg(key_)); }

private:
    QStringList& log_;
    QString key_;
    QImage image_;
    // Shared with the scheduled end, which finds it taken when the fade was ended first.
    std::shared_ptr<std::function<void()>> completion_ = std::make_shared<std::function<void()>>();
};

} // namespace velora::test
