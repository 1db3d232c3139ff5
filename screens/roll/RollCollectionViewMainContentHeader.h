#pragma once

#include "screens/roll/AbstractRollCollectionViewContentHeader.h"

namespace velora {

class FlatButton;

// The waiting pictures, with the shuffle button.
class RollCollectionViewMainContentHeader final : public AbstractRollCollectionViewContentHeader {
    Q_OBJECT
public:
    explicit RollCollectionViewMainContentHeader(QWidget* parent = nullptr);

    FlatButton* shuffleButton() const { return shuffleButton_; }
    // True: flat; false: filled.
    rx::Binder<bool> shuffleButtonAppearance();

protected:
    void setup() override;

private:
    FlatButton* shuffleButton_ = nullptr;
};

} // namespace velora
