#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

struct _XDisplay;
struct _XGC;

namespace velora::desktop {

// Draws into a root-sized pixmap of X screen `screen`: pictures sent through shared memory where
// the server offers it, through the socket where it does not (a remote display).
class PixmapUpload {
public:
    PixmapUpload(_XDisplay* display, int screen, unsigned long pixmap);
    ~PixmapUpload();
    PixmapUpload(const PixmapUpload&) = delete;
    PixmapUpload& operator=(const PixmapUpload&) = delete;

    // The picture in `file`; null, with a console line, where it cannot be read.
    static QImage load(const QString& file);

    // Black all over a root of `size`.
    void clear(QSize size);
    // What a root of `size` shows where no monitor's picture goes: every part of it may be seen
    // (a monitor listed smaller than a root grown, one plugged in again). What `previous` shows
    // where it is a root of this size, else `picture` filled over the whole root; black without either.
    void underlay(unsigned long previous, const QImage& picture, QSize size);
    // What lies outside `area` copied from `from`, both the size of the root.
    void copyAround(unsigned long from, const QRect& area, QSize root);
    // Fills `picture` into `geometry`; a monitor partly off the screen shows the part of its
    // picture that lands on `area`, the part of it on the screen.
    void paint(const QImage& picture, const QRect& geometry, const QRect& area);

private:
    // Copies `image` (RGB32) into the pixmap at `at`.
    void put(const QImage& image, QPoint at);

    _XDisplay* display_;
    int screen_;
    unsigned long pixmap_;
    _XGC* gc_;
};

} // namespace velora::desktop
