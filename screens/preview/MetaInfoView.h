#pragma once

#include "UI/ClickableView.h"

#include <QPointer>

namespace velora {

// The meta-information panel's content, as large as its stack.
class MetaInfoView : public ClickableView {
    Q_OBJECT
public:
    explicit MetaInfoView(QWidget* parent = nullptr) : ClickableView(parent) {}

    void setMainStackView(QWidget* stack) { mainStackView_ = stack; }
    QSize sizeHint() const override { return mainStackView_ ? mainStackView_->sizeHint() : QSize(); }

private:
    QPointer<QWidget> mainStackView_;
};

} // namespace velora
