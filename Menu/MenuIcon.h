#pragma once

#include <QImage>
#include <QString>

namespace velora {

// Names the status icon's animation frames: `name` + "_" + the frame number modulo `count`,
// padded with zeros to `digits`. Frames are images of the resource folder `bundle`.
class MenuIcon {
public:
    MenuIcon(QString bundle, int digits, QString name, int count);

    int count() const { return count_; }
    QString frameName(int index) const;
    // A null image when the frame is missing.
    QImage operator[](int index) const;

private:
    QString bundle_;
    int digits_;
    QString name_;
    int count_;
};

// The frame as a tray shows it: the dark drawing with a light outline around it, so that it reads
// on dark and on light panels alike.
QImage outlinedForTray(const QImage& frame);

} // namespace velora
