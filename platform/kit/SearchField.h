#pragma once

#include "kit/TextField.h"

namespace velora::kit {

// An editable field with a search mark and a clear button that sends its action on every edit.
class SearchField : public TextField {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);
};

} // namespace velora::kit
