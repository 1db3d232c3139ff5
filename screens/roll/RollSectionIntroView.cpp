/*
 * Builds a section header with one text label at its top left, empty until a resource name is set.
 */
#include "RollSectionIntroView.h"

#include "kit/TextField.h"
#include "screens/roll/RollIntroText.h"

#include <QVBoxLayout>

namespace velora {

RollSectionIntroView::RollSectionIntroView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RollSectionIntroView"));
    auto* column = new QVBoxLayout(this);
    // Only the top has a margin, so the text starts exactly at the header's left edge, where the
    // layout puts it.
    column->setContentsMargins(0, 20, 0, 0);
    descriptionLabel_ = kit::TextField::label(QString(), this);
    descriptionLabel_->setObjectName(QStringLiteral("descriptionLabel"));
    descriptionLabel_->setMaximumWidth(560);
    column->addWidget(descriptionLabel_, 0, Qt::AlignLeft | Qt::AlignTop);
    // Takes up the height left under the text, so the label is not spread down the header.
    column->addStretch(1);
}

RollSectionIntroView::~RollSectionIntroView() = default;

void RollSectionIntroView::setResourceFileName(const QString& name)
{
    // Kept even if the load leaves the label as it was.
    resourceFileName_ = name;
    loadIntroText(*descriptionLabel_, name);
}

} // namespace velora
