/*
 * Builds the headers of content sections: a shared base with a title, a top header that adds only
 * its name, and a main header with a round shuffle button. A model received through
 * componentModel() is stored and shown by the virtual setup(), which also runs on reuse, after the
 * model is dropped. The main header extends setup() with the button's resting colours, while
 * shuffleButtonAppearance() switches them by a flag.
 */
#include "RollCollectionViewContentHeader.h"

#include "UI/FlatButton.h"
#include "kit/Font.h"
#include "kit/Image.h"
#include "screens/roll/RollButtonColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velora {

AbstractRollCollectionViewContentHeader::AbstractRollCollectionViewContentHeader(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setFont(kit::systemFont(20, kit::FontWeight::Semibold));
    row->addWidget(titleLabel_);
    row->addStretch(1);
    // The derived part does not exist yet, so only the base version can run here.
    AbstractRollCollectionViewContentHeader::setup();
}

AbstractRollCollectionViewContentHeader::~AbstractRollCollectionViewContentHeader() = default;

rx::Binder<ComponentModel> AbstractRollCollectionViewContentHeader::componentModel()
{
    return rx::Binder<ComponentModel>(this, [](AbstractRollCollectionViewContentHeader& view, const ComponentModel& model) {
        view.model_ = model;
        view.setup();
    });
}

rx::DisposeBag& AbstractRollCollectionViewContentHeader::renewUseBag()
{
    useBag_ = rx::DisposeBag();
    return useBag_;
}

void AbstractRollCollectionViewContentHeader::prepareForReuse()
{
    useBag_ = rx::DisposeBag();
    // Has to come before setup(), which shows an empty title only when there is no model.
    model_.reset();
    setup();
}

void AbstractRollCollectionViewContentHeader::setup()
{
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, rollColors::text);
    titleLabel_->setPalette(palette);
    titleLabel_->setText(model_ ? model_->title() : QString());
}

RollCollectionViewTopContentHeader::RollCollectionViewTopContentHeader(QWidget* parent)
    : AbstractRollCollectionViewContentHeader(parent)
{
    setObjectName(QStringLiteral("RollCollectionViewTopContentHeader"));
}

RollCollectionViewMainContentHeader::RollCollectionViewMainContentHeader(QWidget* parent)
    : AbstractRollCollectionViewContentHeader(parent)
{
    setObjectName(QStringLiteral("RollCollectionViewMainContentHeader"));
    shuffleButton_ = new FlatButton(this);
    shuffleButton_->setObjectName(QStringLiteral("shuffleButton"));
    shuffleButton_->setFixedSize(36, 36);
    // Half of the 36-pixel side, which makes the button a circle.
    shuffleButton_->setCornerRadius(18);
    shuffleButton_->setImage(kit::imageNamed(QStringLiteral("RollShuffle")));
    // Index 1 puts the button right after the title and moves the stretch to index 2. The cast
    // relies on the base constructor having installed a QHBoxLayout.
    static_cast<QHBoxLayout*>(layout())->insertWidget(1, shuffleButton_);
    // The base constructor ran setup() before the button existed, so it runs again to colour it.
    setup();
}

rx::Binder<bool> RollCollectionViewMainContentHeader::shuffleButtonAppearance()
{
    return rx::Binder<bool>(shuffleButton_, [](FlatButton& button, bool flat) { setAppearance(button, flat); });
}

// Each new model and each reuse brings back the resting colours, replacing whatever
// shuffleButtonAppearance() had set.
void RollCollectionViewMainContentHeader::setup()
{
    AbstractRollCollectionViewContentHeader::setup();
    if (shuffleButton_)
        setRestingColors(*shuffleButton_);
}

} // namespace velora
