/*
 * Decodes picture files and draws them into an X pixmap supplied by the caller. underlay and
 * copyAround carry over what was shown before, and paint scales a picture and hands the wanted
 * part to put. put sends the pixels through shared memory where the server can attach it and over
 * the connection otherwise. All drawing shares one graphics context, so the display must stay open
 * for as long as the object lives.
 */
#include "desktop/PixmapUpload.h"

#include "desktop/AspectFill.h"
#include "desktop/RootDisplay.h"
#include "desktop/XErrorGuard.h"
#include "foundation/Console.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace velora::desktop {

PixmapUpload::PixmapUpload(Display* display, int screen, unsigned long pixmap)
    : display_(display), screen_(screen), pixmap_(pixmap), gc_(XCreateGC(display, pixmap, 0, nullptr))
{
}

PixmapUpload::~PixmapUpload()
{
    // Only the graphics context is released; the pixmap stays with the caller.
    XFreeGC(display_, gc_);
}

// Read whole before it is decoded: Qt chooses a decoder under a lock of the whole process, which a
// slow file (a network drive's) would hold for every other picture's reading, the main thread's too.
QImage PixmapUpload::load(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        console(QStringLiteral("Cannot read the desktop picture %1: %2").arg(file, in.errorString()));
        return {};
    }
    QByteArray bytes = in.readAll();
    QBuffer buffer(&bytes);
    // The name's suffix first, as a reader of the file would.
    QImageReader reader(&buffer, QFileInfo(file).suffix().toLatin1());
    // The reader draws on `buffer`, which points at `bytes`, so both must live until here. Failure
    // is reported and returned as a null image.
    QImage image = reader.read();
    if (image.isNull())
        console(QStringLiteral("Cannot read the desktop picture %1: %2").arg(file, reader.errorString()));
    return image;
}

void PixmapUpload::clear(QSize size)
{
    // The foreground stays black in the shared context, which does not matter to area copies and
    // full-depth image transfers.
    XSetForeground(display_, gc_, BlackPixel(display_, screen_));
    XFillRectangle(display_, pixmap_, gc_, 0, 0, size.width(), size.height());
}

void PixmapUpload::underlay(unsigned long previous, const QImage& picture, QSize size)
{
    const QRect root(QPoint(), size);
    // Size and depth are checked because X refuses to copy between different depths. Without a
    // fitting pixmap the picture is used, and black comes last.
    if (previous != 0 && hasGeometry(display_, previous, size, DefaultDepth(display_, screen_)))
        XCopyArea(display_, previous, pixmap_, gc_, 0, 0, size.width(), size.height(), 0, 0);
    else if (!picture.isNull())
        paint(picture, root, root);
    else
        clear(size);
}

void PixmapUpload::copyAround(unsigned long from, const QRect& area, QSize root)
{
    // QRect's right and bottom are inclusive, hence the + 1. For a 1920x1080 root and a 400x300
    // area at 100,200, the bands are 1920x200 above, 1920x580 from y = 500, 100x300 on the left
    // and 1420x300 from x = 500.
    const QRect bands[] = {{0, 0, root.width(), area.top()},
                           {0, area.bottom() + 1, root.width(), root.height() - area.bottom() - 1},
                           {0, area.top(), area.left(), area.height()},
                           {area.right() + 1, area.top(), root.width() - area.right() - 1, area.height()}};
    // An area touching an edge leaves an empty band; a negative size must not reach X, which takes
    // sizes as unsigned.
    for (const QRect& band : bands)
        if (!band.isEmpty())
            XCopyArea(display_, from, pixmap_, gc_, band.x(), band.y(), band.width(), band.height(), band.x(), band.y());
}

void PixmapUpload::paint(const QImage& picture, const QRect& geometry, const QRect& area)
{
    // RGB32 has four bytes per pixel, which put() counts on when copying rows.
    const QImage filled = aspectFilled(picture, geometry.size()).convertToFormat(QImage::Format_RGB32);
    // `geometry` is where the whole picture lies and `area` the part to draw. With geometry at
    // 1920,0 and area at 2000,50 the copy starts at 80,50 of the picture.
    put(area == geometry ? filled : filled.copy(area.translated(-geometry.topLeft())), area.topLeft());
}

void PixmapUpload::put(const QImage& image, QPoint at)
{
    Display* display = display_;
    Visual* visual = DefaultVisual(display, screen_);
    const int depth = DefaultDepth(display, screen_);
    if (XShmQueryExtension(display)) {
        XShmSegmentInfo segment{};
        XImage* shared = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment, image.width(),
                                         image.height());
        if (shared) {
            segment.shmid = shmget(IPC_PRIVATE, size_t(shared->bytes_per_line) * shared->height, IPC_CREAT | 0600);
            // shmat reports failure as -1 and not as null, so a failed shmget is given the same
            // value.
            void* address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
            if (address != reinterpret_cast<void*>(-1)) {
                segment.shmaddr = shared->data = static_cast<char*>(address);
                segment.readOnly = False;
                // The server may refuse the segment, as one on another machine must, and the error
                // arrives only after the call.
                XErrorGuard guard;
                XShmAttach(display, &segment);
                const bool attached = !guard.failed(display);
                // Marked for removal now, so the segment goes with the last detach whatever happens.
                shmctl(segment.shmid, IPC_RMID, nullptr);
                if (attached) {
                    // Copied by rows, as the two images may pad their lines differently.
                    for (int row = 0; row < image.height(); ++row)
                        std::memcpy(shared->data + qsizetype(row) * shared->bytes_per_line, image.constScanLine(row),
                                    size_t(image.width()) * 4);
                    XShmPutImage(display, pixmap_, gc_, shared, 0, 0, at.x(), at.y(), image.width(), image.height(),
                                 False);
                    // Waits until the server has read the pixels, before the segment is detached
                    // and unmapped.
                    XSync(display, False);
                    XShmDetach(display, &segment);
                }
                shmdt(address);
                shared->data = nullptr;
                XDestroyImage(shared);
                if (attached)
                    return;
            } else {
                // The segment was made but could not be mapped, so no detach would ever remove it.
                if (segment.shmid >= 0)
                    shmctl(segment.shmid, IPC_RMID, nullptr);
                XDestroyImage(shared);
            }
        }
    }
    // Borrows the image's pixels without a copy; the cast is for the signature, as XPutImage only
    // reads them.
    XImage* plain = XCreateImage(display, visual, depth, ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(image.constBits())), image.width(),
                                 image.height(), 32, int(image.bytesPerLine()));
    XPutImage(display, pixmap_, gc_, plain, 0, 0, at.x(), at.y(), image.width(), image.height());
    // XDestroyImage would free the pixels, which belong to the QImage.
    plain->data = nullptr;
    XDestroyImage(plain);
}

} // namespace velora::desktop
