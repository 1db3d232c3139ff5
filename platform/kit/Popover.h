#pragma once

#include "kit/RectEdge.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

namespace velora::kit {

class ViewController;

// A small window that shows a view controller's view next to a rectangle of another view. A
// tooltip popover (the default) never takes the focus or the mouse; any other closes when the
// user clicks outside it.
class Popover : public QObject {
    Q_OBJECT
public:
    explicit Popover(QObject* parent = nullptr);
    ~Popover() override;

    const std::shared_ptr<ViewController>& contentViewController() const { return contentViewController_; }
    void setContentViewController(std::shared_ptr<ViewController> controller);

    // Read before any write: true.
    bool isTooltip() const { return isTooltip_; }
    void setIsTooltip(bool isTooltip) { isTooltip_ = isTooltip; }

    // `rect` is in the coordinates of `view`; the popover opens on `preferredEdge` of it, or on
    // the opposite side when the screen has no room there. Showing again moves it.
    void show(const QRect& rect, QWidget* view, RectEdge preferredEdge);
    void close();
    bool isShown() const;

    // The window that shows the content while shown.
    QWidget* window() const { return window_; }

signals:
    void didClose();

private:
    void takeBackContent();

    std::shared_ptr<ViewController> contentViewController_;
    QPointer<QWidget> window_;
    bool isTooltip_ = true;
};

} // namespace velora::kit
