#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

// Reads the root window and its background pixmap back through an Xlib connection of its own,
// independently of the code under test.
namespace velora::test {

class X11Probe {
public:
    X11Probe();
    ~X11Probe();

    unsigned long property(const char* name) const;
    bool pixmapExists(unsigned long pixmap) const;
    QColor pixmapColour(unsigned long pixmap, QPoint at) const;
    QColor rootColour(QPoint at) const;
    QImage root() const;
    // Names a pixmap of another setter as the background, as a second program would.
    unsigned long setForeignBackground(QColor colour);
    void setProperty32(const char* name, unsigned long value, bool cardinal);

private:
    struct Data;
    Data* d;
};

// Pictures of solid colour blocks, so what lands where follows from geometry alone.
// Columns of the given colours, each `widths[i]` wide, `height` high.
QImage columns(const QList<QPair<int, QColor>>& widths, int height);
QString savePicture(const QImage& image, const QString& folder, const QString& name);

} // namespace velora::test
