#pragma once

#include <QColor>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Reads the root window and its background pixmap back through an Xlib connection of its own,
// independently of the code under test.
namespace velora::test {

class X11Probe {
public:
    // On `display` (":68.1" reads the second X screen's root), else on $DISPLAY.
    explicit X11Probe(const QByteArray& display = {});
    ~X11Probe();
    bool isOpen() const;

    unsigned long property(const char* name) const;
    // The RandR output ids of the root.
    QList<unsigned long> outputs() const;
    bool pixmapExists(unsigned long pixmap) const;
    QColor pixmapColour(unsigned long pixmap, QPoint at) const;
    QColor rootColour(QPoint at) const;
    // What the screen shows, windows included.
    QImage root() const;
    // Its middle row only, quick to read often.
    QImage rootMiddleRow() const;
    // The desktop picture: the pixmap the root names in _XROOTPMAP_ID; null without one.
    QImage background() const;
    QImage window(unsigned long window) const;
    unsigned long selectionOwner(const QByteArray& selection) const;
    // The XEmbed tray's window on this screen, 0 without a tray.
    unsigned long systemTrayOwner() const;
    // Children of `window` (of the root for 0), bottom first.
    QList<unsigned long> children(unsigned long window = 0) const;
    // A viewable window that speaks XEmbed inside another top-level (a tray's), 0 without one.
    unsigned long embeddedIcon() const;
    bool isViewable(unsigned long window) const;
    QString title(unsigned long window) const;
    void raise(unsigned long window);
    // A window the window manager took in (it carries WM_STATE) titled `title`, 0 without one.
    unsigned long managedWindow(const QString& title) const;
    // A window the window manager shows, viewable and untitled, as a drop-down panel is; 0
    // without one.
    unsigned long shownUntitledWindow() const;
    // Its ICCCM state (1 normal, 3 iconic), -1 without WM_STATE.
    long wmState(unsigned long window) const;
    // Asks the window manager to minimise it, as a pager's or xdotool's minimise does.
    void iconify(unsigned long window);
    // Maps a window of this probe's own titled `title`, as another program does; 0 where the
    // window manager did not take it in.
    unsigned long openWindow(const QString& title);
    // The X server's time now.
    unsigned long serverTime();
    // Asks the window manager to make `window` active and raise it, as a pager does.
    void activate(unsigned long window);
    // Clicks the middle of `window` through the X server's test extension, as the user does.
    void click(unsigned long window);
    // Clicks the point `at` of `window` (in its own coordinates) the same way.
    void click(unsigned long window, QPoint at);
    // Drags `window` by its title bar through the X server's test extension, as the user does,
    // until its frame's top-left is at `to`.
    void move(unsigned long window, QPoint to);
    // Where the window manager shows `window`, frame included; null where it is not mapped.
    QRect frame(unsigned long window) const;
    // The size of `window` itself, without the frame; null where it has none.
    QSize size(unsigned long window) const;
    // Asks the window to close, as a window manager's close button does.
    void close(unsigned long window);
    // Asks the window manager to maximise `window`, or to bring it back from maximised, as its
    // title bar's button does.
    void setMaximised(unsigned long window, bool maximised);
    // Whether the window manager shows `window` maximised both ways.
    bool isMaximised(unsigned long window) const;
    // Asks for `window`'s contents to be `size`, as a user's drag of its border ends.
    void resize(unsigned long window, QSize size);
    // Presses and releases the key named `keysym` ("Escape") through the X server's test
    // extension, as the user does: it goes to the window with the focus.
    void pressKey(const char* keysym);
    // Names a pixmap of another setter as the background, as a second program would.
    unsigned long setForeignBackground(QColor colour);
    // Sets a property of the root; as this probe goes, it leaves it as it found it.
    void setProperty32(const char* name, unsigned long value, bool cardinal);

    // Makes the RandR monitor `name` of the screen at `geometry`, as plugging in a screen or
    // setting its resolution does; the primary one takes over the X screen's output (the monitor
    // the server made for it is replaced). The monitors last as long as this probe: as it goes,
    // it leaves them as it found them.
    void setMonitor(const QString& name, const QRect& geometry, bool primary);
    // Removes it, as unplugging a screen does; nothing where there is none of that name.
    void deleteMonitor(const QString& name);
    // The RandR monitors of the screen, each as "name WxH+X+Y", "primary" and "automatic" (made by
    // the server) added where they hold.
    QStringList monitors() const;
    // Runs `changes` with the server held, so other programs see them as one change of the
    // display, as a screen set to another resolution is.
    void atOnce(const std::function<void()>& changes);

    // The free area the window manager announces for the first workspace; null without one.
    QRect workArea() const;
    // Maps a dock `height` high along the bottom of the screen that keeps windows off it, as a
    // desktop's panel does.
    void addBottomPanel(int height);
    // From now on, notes where each top-level window is: a window manager's frame, or the window
    // itself where none frames it.
    void followPlacements();
    // Whether an application asked the window manager, since followPlacements(), to make `window`
    // active with the user's time `time`; waits up to `timeout` for such a request.
    bool activationRequested(unsigned long window, unsigned long time, std::chrono::milliseconds timeout);
    // Where the first top-level window mapped since followPlacements() that is or frames a window
    // titled `title` was when it was mapped, frame included; waits up to `timeout`.
    std::optional<QRect> firstMapped(const QString& title, std::chrono::milliseconds timeout);
    // How many times, since followPlacements(), a top-level window that is or frames a window
    // titled `title` was mapped: a native window made again maps anew.
    int mapCount(const QString& title);

private:
    void readRootEvents();

    struct Data;
    Data* d;
};

// Pictures of solid colour blocks, so what lands where follows from geometry alone.
// Columns of the given colours, each `widths[i]` wide, `height` high.
QImage columns(const QList<QPair<int, QColor>>& widths, int height);
QString savePicture(const QImage& image, const QString& folder, const QString& name);
// The share of `image`'s pixels that are black, from 0 to 1: what the pictures above never show.
double blackShare(const QImage& image);

} // namespace velora::test
