/*
 * Lays out a title followed by a stretch and fills it from the last model received.
 * componentModel() stores a model and calls the virtual setup(), which a derived header can
 * extend. prepareForReuse() drops the model and the bindings of the current use, then runs setup()
 * again, which blanks the title.
 */
#include "AbstractRollCollectionViewContentHeader.h"

#include "kit/Font.h"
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
    // In a constructor a virtual call does not reach a derived class, so the base version is named
    // outright.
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
    // Replacing the bag ends the subscriptions that the old one held.
    useBag_ = rx::DisposeBag();
    return useBag_;
}

void AbstractRollCollectionViewContentHeader::prepareForReuse()
{
    useBag_ = rx::DisposeBag();
    model_.reset();
    setup();
}

void AbstractRollCollectionViewContentHeader::setup()
{
    // Starts from the label's own palette so that its other colour roles are kept.
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, rollColors::text);
    titleLabel_->setPalette(palette);
    titleLabel_->setText(model_ ? model_->title() : QString());
}

} // namespace velora
