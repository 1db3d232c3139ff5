#pragma once

#include "kit/Menu.h"

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QAction;

namespace velora::kit {

// One entry of a menu over a QAction. Choosing it sends its action (as for controls, with the
// item as sender) and emits `triggered`. Titles are plain text.
class MenuItem : public QObject {
    Q_OBJECT
public:
    // The key equivalent is a character; an upper-case letter adds Shift. The command modifier
    // of the platform is Control here.
    explicit MenuItem(const QString& title = {}, const QByteArray& action = {}, const QString& keyEquivalent = {});
    ~MenuItem() override;
    static MenuItem* separator();

    QString title() const { return title_; }
    void setTitle(const QString& title);
    const QByteArray& action() const { return action_; }
    void setAction(const QByteArray& action) { action_ = action; }
    // Held weakly; none sends along the responder route.
    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const QString& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(const QString& key);
    QIcon image() const;
    void setImage(const QIcon& image);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const QVariant& representedObject() const { return representedObject_; }
    void setRepresentedObject(const QVariant& object) { representedObject_ = object; }
    // The item's own setting: a hidden item keeps it, though QAction reads disabled while hidden.
    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool isHidden() const;
    void setHidden(bool hidden);
    // On 1, off 0, mixed -1 (shown as on): a mark beside the title.
    int state() const { return state_; }
    void setState(int state);
    bool isSeparatorItem() const;

    Menu* submenu() const { return submenu_; }
    // The item takes the submenu.
    void setSubmenu(Menu* submenu);
    // The menu holding the item.
    Menu* menu() const;

    QAction* qAction() const { return action__; }

signals:
    void triggered();

private:
    QAction* action__;
    QString title_;
    QByteArray action_;
    QPointer<QObject> target_;
    QString keyEquivalent_;
    int tag_ = 0;
    int state_ = 0;
    bool enabled_ = true;
    QVariant representedObject_;
    QPointer<Menu> submenu_;
};

} // namespace velora::kit
