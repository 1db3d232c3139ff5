/*
 * Builds the content header that carries a shuffle button, adding that button to the row the base
 * class lays out. The binder lets a stream of booleans restyle the button between flat and filled.
 */
#include "RollCollectionViewMainContentHeader.h"

#include "UI/FlatButton.h"
#include "kit/Image.h"
#include "kit/Localized.h"
#include "screens/roll/RollButtonColors.h"

#include <QHBoxLayout>

namespace velora {

RollCollectionViewMainContentHeader::RollCollectionViewMainContentHeader(QWidget* parent)
    : AbstractRollCollectionViewContentHeader(parent)
{
    setObjectName(QStringLiteral("RollCollectionViewMainContentHeader"));
    shuffleButton_ = new FlatButton(this);
    shuffleButton_->setObjectName(QStringLiteral("shuffleButton"));
    shuffleButton_->setFixedSize(36, 36);
    // Half of the 36 side, which makes the button a circle.
    shuffleButton_->setCornerRadius(18);
    shuffleButton_->setImage(kit::imageNamed(QStringLiteral("RollShuffle")));
    shuffleButton_->setAccessibleName(kit::localized(QStringLiteral("Shuffle")));
    // The cast is unchecked: the base constructor must already have installed a QHBoxLayout
    // holding at least one entry.
    static_cast<QHBoxLayout*>(layout())->insertWidget(1, shuffleButton_);
    setup();
}

rx::Binder<bool> RollCollectionViewMainContentHeader::shuffleButtonAppearance()
{
    return rx::Binder<bool>(shuffleButton_, [](FlatButton& button, bool flat) { setAppearance(button, flat); });
}

void RollCollectionViewMainContentHeader::setup()
{
    // The base part runs first; the null check covers a call made before the button exists.
    AbstractRollCollectionViewContentHeader::setup();
    if (shuffleButton_)
        setRestingColors(*shuffleButton_);
}

} // namespace velora
