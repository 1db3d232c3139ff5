#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace velora::test {

class ChildProcess;

// An X server of its own, one X screen per entry of `screens` ("640x480x24"), on the first free
// display from :68 on, for as long as it lives.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const QStringList& screens);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Xephyr in a window of $DISPLAY, one X screen of `size` ("1280x960") whose resolution RandR
    // can change, as a real screen's; none where Xephyr is not installed.
    static std::unique_ptr<XvfbDisplay> nested(const QString& size);

    // Empty when no server could start.
    const QString& name() const { return name_; }

private:
    XvfbDisplay(const QString& server, const QStringList& arguments);

    QString name_;
    std::unique_ptr<ChildProcess> server_;
};

} // namespace velora::test
