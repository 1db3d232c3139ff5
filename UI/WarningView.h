#pragma once

#include "AbstractView.h"

namespace velora {

// All its content comes from the nib "WarningView".
class WarningView : public AbstractView {
    Q_OBJECT
public:
    explicit WarningView(QWidget* parent = nullptr) : AbstractView(staticMetaObject, parent) {}
};

} // namespace velora
