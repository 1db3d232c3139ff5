/*
 * Times the moment a picture reaches the X11 root window. The constructor starts a thread that
 * waits for property changes on the root, samples the pixmap they name and stamps the pictures it
 * matches. Callers read or clear the stamps under the mutex the thread takes to write them; the
 * pictures themselves are not changed once the thread runs.
 */
#include "RootWatcher.h"

#include <QPoint>
#include <chrono>
#include <ctime>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velora::bench {

namespace {

// Pictures and pixmaps must reach past x 3400 and y 1900, since XGetImage outside a pixmap is an X
// error.
const QPoint kSamples[] = {{400, 300}, {1920, 1080}, {3400, 1900}, {1000, 1700}};

// Channels may differ by up to 11: 100 matches 111 but not 112. Alpha is ignored.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 12 && std::abs(qGreen(a) - qGreen(b)) < 12 && std::abs(qBlue(a) - qBlue(b)) < 12;
}

} // namespace

double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

RootWatcher::RootWatcher(std::vector<QImage> pictures)
    : pictures_(std::move(pictures)), seen_(pictures_.size())
{
    // Started in the body, once the mutex, stamps and stop flag that run() uses exist.
    thread_ = std::thread([this] { run(); });
}

RootWatcher::~RootWatcher()
{
    stop_ = true;
    thread_.join();
}

void RootWatcher::reset()
{
    const std::lock_guard lock(mutex_);
    std::fill(seen_.begin(), seen_.end(), std::nullopt);
}

std::optional<double> RootWatcher::seen(int index) const
{
    const std::lock_guard lock(mutex_);
    return seen_.at(size_t(index));
}

std::optional<std::pair<double, int>> RootWatcher::seenAny() const
{
    const std::lock_guard lock(mutex_);
    std::optional<std::pair<double, int>> first;
    // The strict comparison leaves a tie with the lower index. Stamps of 5.2, none and 4.9 give
    // 4.9 and index 2.
    for (size_t i = 0; i < seen_.size(); ++i)
        if (seen_[i] && (!first || *seen_[i] < first->first))
            first = std::pair(*seen_[i], int(i));
    return first;
}

void RootWatcher::run()
{
    using namespace std::chrono_literals;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const ::Window root = DefaultRootWindow(display);
    const Atom rootPixmap = XInternAtom(display, "_XROOTPMAP_ID", False);
    XSelectInput(display, root, PropertyChangeMask);
    XSync(display, False);
    while (!stop_) {
        // XNextEvent blocks while the queue is empty, which would keep the loop from seeing stop_
        // and the destructor from joining.
        if (XPending(display) == 0) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != PropertyNotify || event.xproperty.atom != rootPixmap || event.xproperty.state != PropertyNewValue)
            continue;
        // Stamped before the pixmap is read, so the round trips to the server don't delay the
        // figure.
        const double at = monotonicSeconds();
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, rootPixmap, 0, 1, False, XA_PIXMAP, &type, &format, &count, &remaining, &data) !=
                Success ||
            count != 1) {
            if (data)
                XFree(data);
            continue;
        }
        // Xlib hands back 32-bit property items as longs, which is the size of a Pixmap.
        const Pixmap pixmap = *reinterpret_cast<Pixmap*>(data);
        XFree(data);
        QRgb shown[std::size(kSamples)];
        bool read = true;
        for (size_t i = 0; read && i < std::size(kSamples); ++i) {
            XImage* pixel = XGetImage(display, pixmap, kSamples[i].x(), kSamples[i].y(), 1, 1, AllPlanes, ZPixmap);
            read = pixel != nullptr;
            if (pixel) {
                shown[i] = QRgb(XGetPixel(pixel, 0, 0));
                XDestroyImage(pixel);
            }
        }
        for (size_t p = 0; read && p < pictures_.size(); ++p) {
            bool matches = true;
            for (size_t i = 0; i < std::size(kSamples); ++i)
                matches = matches && near(shown[i], pictures_[p].pixel(kSamples[i]));
            const std::lock_guard lock(mutex_);
            if (matches && !seen_[p])
                seen_[p] = at;
        }
    }
    XCloseDisplay(display);
}

} // namespace velora::bench
