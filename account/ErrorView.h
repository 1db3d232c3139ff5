#pragma once

#include "UI/AbstractView.h"

namespace velora {

// A plain failure view from its interface; nothing shows it.
class ErrorView : public AbstractView {
    Q_OBJECT
public:
    explicit ErrorView(QWidget* parent = nullptr);
};

} // namespace velora
