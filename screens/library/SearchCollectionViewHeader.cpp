/*
 * Builds a two-line header once and afterwards changes just its lower line, through an observer
 * the owner subscribes to the query stream.
 */
#include "SearchCollectionViewHeader.h"

#include "kit/Localized.h"
#include "kit/TextField.h"
#include "rx/qt/Binder.h"

#include <QVBoxLayout>

namespace velora {

SearchCollectionViewHeader::SearchCollectionViewHeader(QWidget* parent) : QWidget(parent)
{
    invariableTitleLabel_ = kit::TextField::label(kit::localized(QStringLiteral("Search results for")), this);
    invariableTitleLabel_->setObjectName(QStringLiteral("invariableTitleLabel"));
    invariableTitleLabel_->setTextColor(QColor(0x8a, 0x8d, 0x91));
    modifiableTitleLabel_ = kit::TextField::label({}, this);
    modifiableTitleLabel_->setObjectName(QStringLiteral("modifiableTitleLabel"));
    modifiableTitleLabel_->setTextColor(QColor(48, 49, 51));
    // The query is set in bold at 2.4 times the label's own size: a 13 pt font becomes 31.2 pt.
    QFont font = modifiableTitleLabel_->font();
    font.setPointSizeF(font.pointSizeF() * 2.4);
    font.setBold(true);
    modifiableTitleLabel_->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(80, 0, 80, 24);
    layout->setSpacing(4);
    // The stretch takes the spare height, so both lines sit at the bottom, 24 above the edge.
    layout->addStretch();
    layout->addWidget(invariableTitleLabel_);
    layout->addWidget(modifiableTitleLabel_);
}

rx::AnyObserver<QString> SearchCollectionViewHeader::searchResult()
{
    // The binder works on this header and reaches the label through its guarded pointer; if the
    // label is already destroyed, the query is dropped.
    return rx::Binder<QString>(this, [](SearchCollectionViewHeader& header, const QString& query) {
        if (header.modifiableTitleLabel_)
            header.modifiableTitleLabel_->setStringValue(query);
    });
}

kit::TextField* SearchCollectionViewHeader::invariableTitleLabel() const
{
    return invariableTitleLabel_;
}

kit::TextField* SearchCollectionViewHeader::modifiableTitleLabel() const
{
    return modifiableTitleLabel_;
}

} // namespace velora
