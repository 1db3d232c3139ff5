#pragma once

#include "animation/Value.h"

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace velora::animation {

using Seconds = std::chrono::duration<double>;

class Property;

namespace detail {
class Engine;
class Track;
} // namespace detail

// How a property changes over time; started on an object with add(). The engine reads an
// animation's settings when it begins, so change none after adding it.
class Animation {
public:
    // finished is false when the animation was removed or replaced before its end, or its
    // target went away.
    using Completion = std::function<void(bool finished)>;

    virtual ~Animation() = default;

    // How long after being added the animation begins.
    Seconds delay() const { return delay_; }
    void setDelay(Seconds delay) { delay_ = delay; }
    // After reaching its end, runs back to its start, taking as long again.
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool autoreverses) { autoreverses_ = autoreverses; }
    // Runs once for every time the animation is added, on the main thread.
    const Completion& completion() const { return completion_; }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }

protected:
    Animation() = default;

private:
    friend class detail::Engine;
    friend class AnimationGroup;

    // Fatal unless the animation can run on `target`.
    virtual void checkTarget(const QObject& target) const = 0;
    // Reads what the animation starts from and fixes its course.
    virtual std::unique_ptr<detail::Track> begin(QObject& target) const = 0;
    virtual void complete(bool finished) const;

    Seconds delay_{0};
    bool autoreverses_ = false;
    Completion completion_;
};

// An animation of one named property.
class PropertyAnimation : public Animation {
public:
    const Property& property() const { return property_; }

protected:
    // An unknown name is fatal.
    explicit PropertyAnimation(const QString& property);

    void checkTarget(const QObject& target) const override;

private:

    const Property& property_;
};

} // namespace velora::animation
