#pragma once

#include "kit/Responder.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace velora::kit {

// Manages one root view. Containers (a window's content, a navigation stack, a parent) own
// controllers through shared pointers and move them through their appearance transitions; each
// transition reaches the controller once however many containers report it.
class ViewController : public QObject, public Responder {
    Q_OBJECT
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    // With a nib name the view comes from that nib, the controller being its owner. Without one
    // it comes from the main bundle's nib named after the class when there is one, else it is a
    // plain widget.
    explicit ViewController(const QString& nibName = {}, const QString& nibBundle = {});
    ~ViewController() override;

    // Loads the view on first use, then runs viewDidLoad once. A view set before the first use
    // is taken as it is, without viewDidLoad.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }
    // The controller owns its view and deletes it when it goes, wherever the view sits then; a
    // view replaced here is deleted at once.
    void setView(QWidget* view);
    // The controller whose root view `view` is, if any.
    static ViewController* owning(const QWidget& view);

    // The view that takes the focus when the controller is shown: the one set (held weakly), else
    // the root view.
    virtual QWidget* initialFirstResponder();
    void setInitialFirstResponder(QWidget* view) { initialFirstResponder_ = view; }

    const QString& nibName() const { return nibName_; }
    const QString& nibBundle() const { return nibBundle_; }

    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Takes the child from its previous parent. Views are left where they are: containers place them.
    void addChildViewController(std::shared_ptr<ViewController> child);
    // The parent drops its reference; when it was the last one the controller is gone on return.
    void removeFromParentViewController();

    // Will-appear or will-disappear now, did-appear or did-disappear at the matching end. A begin
    // that repeats the transition in progress, or the state already reached, does nothing.
    // Children whose views lie in this view follow.
    void beginAppearanceTransition(bool appearing);
    void endAppearanceTransition();
    Appearance appearance() const { return appearance_; }

    // The appearance callbacks as streams. Each event follows the base class's callback, so a
    // subclass override that does not call up emits nothing. Nothing is replayed; the streams
    // complete when the controller goes. (The callbacks are virtual, so the base class itself
    // emits: no method exchange is needed.)
    class Reactive {
    public:
        rx::Observable<rx::Unit> viewWillAppear() const;
        rx::Observable<rx::Unit> viewDidAppear() const;
        rx::Observable<rx::Unit> viewWillDisappear() const;
        rx::Observable<rx::Unit> viewDidDisappear() const;

    private:
        friend class ViewController;
        explicit Reactive(ViewController& controller) : controller_(controller) {}
        ViewController& controller_;
    };
    Reactive rx() { return Reactive(*this); }

protected:
    // Must set the view; the default follows the nib rules of the constructor.
    virtual void loadView();
    virtual void viewDidLoad();
    virtual void viewWillAppear();
    virtual void viewDidAppear();
    virtual void viewWillDisappear();
    virtual void viewDidDisappear();
    // After the view's size or layout changed, at most once per event-loop pass.
    virtual void viewDidLayout();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct AppearanceSubjects;
    AppearanceSubjects& subjects();

    bool hasViewInside(const ViewController& child) const;
    void scheduleLayout();

    QString nibName_;
    QString nibBundle_;
    QPointer<QWidget> view_;
    QPointer<QWidget> initialFirstResponder_;
    bool loadRequested_ = false;
    bool layoutScheduled_ = false;
    Appearance appearance_ = Appearance::Disappeared;
    QPointer<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    // Made on the first subscription.
    std::unique_ptr<AppearanceSubjects> subjects_;
};

} // namespace velora::kit
