#include "RollSettingsView.h"

#include "kit/Accessibility.h"
#include "kit/StackView.h"

namespace velora {

RollSettingsView::RollSettingsView(QWidget* parent) : ClickableView(parent)
{
    setObjectName(QStringLiteral("RollSettingsView"));
    // The background only keeps clicks from the list beneath: the keyboard goes to its controls.
    kit::setPressableEnabled(*this, false);
    mainStackView_ = new kit::StackView(Qt::Vertical, this);
    mainStackView_->setObjectName(QStringLiteral("mainStackView"));
    mainStackView_->setSpacing(10);
    mainStackView_->setAlignment(kit::StackView::Alignment::Leading);
    mainStackView_->setEdgeInsets(QMargins(20, 18, 20, 18));
}

QSize RollSettingsView::sizeHint() const
{
    return mainStackView_ ? mainStackView_->sizeHint() : QSize();
}

} // namespace velora
