#pragma once

#include "UI/ClickableView.h"

#include <QPointer>

namespace velora {

namespace kit {
class StackView;
}

// The settings panel's content: as large as its stack of controls.
class RollSettingsView final : public ClickableView {
    Q_OBJECT
public:
    explicit RollSettingsView(QWidget* parent = nullptr);

    kit::StackView* mainStackView() const { return mainStackView_; }
    QSize sizeHint() const override;

private:
    kit::StackView* mainStackView_ = nullptr;
};

} // namespace velora
