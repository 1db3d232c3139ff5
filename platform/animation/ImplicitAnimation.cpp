/*
 * Turns property changes made inside a group into timed animations and runs the group's completion
 * after the last of them. Open groups form a stack whose top supplies duration and timing to
 * whatever starts; outside a group the defaults apply. Each animation started in a group raises
 * its count and lowers it again on ending. Layouts join in through a view frame hook that stays
 * installed while a group is open.
 */
#include "ImplicitAnimation.h"

#include "animation/BasicAnimation.h"
#include "animation/Engine.h"
#include "animation/Property.h"
#include "kit/ViewAlpha.h"
#include "kit/ViewFrame.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"

#include <QWidget>
#include <memory>
#include <vector>

namespace velora::animation {

namespace {

// One open group: its context and the count of its animations still running.
struct Group {
    GroupContext context;
    // Shared with the completions of the group's animations, which still need it after the group
    // has left the stack.
    std::shared_ptr<int> running = std::make_shared<int>(0);
    std::shared_ptr<std::function<void()>> completion;
};

std::vector<Group>& groups()
{
    static std::vector<Group> open;
    return open;
}

void finishOne(const std::shared_ptr<int>& running, const std::shared_ptr<std::function<void()>>& completion)
{
    if (--*running == 0 && completion && *completion) {
        // Moved out and cleared first, so the slot is already empty while the callback runs.
        auto run = std::move(*completion);
        *completion = nullptr;
        run();
    }
}

void start(QObject& target, const char* property, const Value& to)
{
    const GroupContext context = groups().empty() ? GroupContext{} : groups().back().context;
    auto animation = std::make_shared<BasicAnimation>(QString::fromLatin1(property));
    animation->setToValue(to);
    animation->setDuration(context.duration);
    animation->setTimingFunction(context.timingFunction);
    if (!groups().empty()) {
        Group& group = groups().back();
        ++*group.running;
        // A stopped animation counts like a finished one. With two animations the count rises from
        // 1 to 3, and the third finishOne, counting the one scheduled by runAnimationGroup, runs
        // the completion.
        animation->setCompletion([running = group.running, completion = group.completion](bool) { finishOne(running, completion); });
    }
    add(target, QString::fromLatin1(property), animation);
}

} // namespace

GroupContext* currentGroupContext()
{
    return groups().empty() ? nullptr : &groups().back().context;
}

void runAnimationGroup(const std::function<void(GroupContext&)>& changes, std::function<void()> completion)
{
    Group group;
    group.completion = std::make_shared<std::function<void()>>(std::move(completion));
    // The changes themselves hold one count, so a completion never runs before they end.
    *group.running = 1;
    const auto running = group.running;
    const auto done = group.completion;
    groups().push_back(std::move(group));
    kit::setViewFrameHook([](QWidget& view, const QRect& frame) {
        // Looked up at each frame change, so allowsImplicitAnimation takes effect from the moment
        // the changes set it.
        const GroupContext* context = currentGroupContext();
        if (context && context->allowsImplicitAnimation && view.geometry() != frame)
            start(view, properties::viewFrame, QRectF(frame));
        else
            view.setGeometry(frame);
    });
    changes(groups().back().context);
    groups().pop_back();
    // An inner group that ends leaves the hook in place for the outer one.
    if (groups().empty())
        kit::setViewFrameHook({});
    // The completion runs on a later turn of the main loop, never inside the changes.
    rx::Schedulers::main()->schedule([running, done] { finishOne(running, done); });
}

void ViewAnimator::setFrame(const QRect& frame)
{
    if (auto* window = qobject_cast<kit::Window*>(&view_))
        start(*window, properties::windowFrame, QRectF(frame));
    else
        start(view_, properties::viewFrame, QRectF(frame));
}

void ViewAnimator::setAlphaValue(double alpha)
{
    start(view_, properties::viewAlpha, alpha);
}

void ViewAnimator::setBoundsOrigin(const QPointF& origin)
{
    start(view_, properties::clipViewBoundsOrigin, origin);
}

void animateLayout(QWidget& root)
{
    kit::layoutSubtreeIfNeeded(root);
}

} // namespace velora::animation
