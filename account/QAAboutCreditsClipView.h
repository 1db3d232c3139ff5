#pragma once

#include "kit/ClipView.h"

namespace velora {

// Keeps the scroll offset exactly as asked and wraps it within one copy of the credits.
class QAAboutCreditsClipView : public kit::ClipView {
    Q_OBJECT
public:
    explicit QAAboutCreditsClipView(QWidget* parent = nullptr);

    // The last origin asked for, before anything rounds it.
    QPointF preciseBoundsOrigin() const { return preciseBoundsOrigin_; }
    // Half the document's height: one copy. 0 without a document.
    double half() const;

    // The vertical offset wrapped into one copy, the horizontal one always 0. Without credits
    // (no period to wrap by) the origin stays at 0.
    void scrollToPoint(const QPointF& point) override;
    void setBoundsOrigin(const QPointF& origin) override;

private:
    QPointF preciseBoundsOrigin_;
};

} // namespace velora
