#pragma once

#include "kit/Menu.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace velora {

class QueuePlayerProtocol;
namespace kit {
class MenuItem;
}

// The pop-up menu of rotation intervals. A choice writes its seconds into the player's interval,
// even when it is the current one; no entry is marked as current.
class RotateIntervalMenu final : public QObject, public kit::MenuDelegate {
    Q_OBJECT
public:
    struct RotateInterval {
        QString name;
        double interval;
    };

    RotateIntervalMenu(std::shared_ptr<QueuePlayerProtocol> player, std::function<QWidget*()> positionProvider);
    ~RotateIntervalMenu() override;

    // The seven entries, in menu order, titles translated; other views name intervals by them.
    static std::vector<RotateInterval> entries();

    kit::Menu& menu() { return menu_; }
    const std::vector<RotateInterval>& intervals() const { return intervals_; }
    // True as the menu opens, false as it closes.
    rx::Observable<bool> opened() const { return openedSubject_.asObservable(); }
    // Pops the menu up with its top-left at the anchor's bottom-right.
    rx::AnyObserver<rx::Unit> open();

    void menuWillOpen(kit::Menu&) override { openedSubject_.onNext(true); }
    void menuDidClose(kit::Menu&) override { openedSubject_.onNext(false); }

public slots:
    // The action of every entry; the sender is the chosen entry.
    void didSelect(QObject* menuItem);

private:
    kit::Menu menu_;
    rx::PublishSubject<bool> openedSubject_;
    std::function<QWidget*()> positionProvider_;
    std::shared_ptr<QueuePlayerProtocol> player_;
    std::vector<RotateInterval> intervals_;
};

} // namespace velora
