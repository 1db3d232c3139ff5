/*
 * Builds a full-size page with one text label, centred across and held near the top. The label
 * starts empty and gets its text when a resource name is set.
 */
#include "RollIntroView.h"

#include "kit/EdgePins.h"
#include "kit/TextField.h"
#include "screens/roll/RollIntroText.h"

#include <QVBoxLayout>

namespace velora {

RollIntroView::RollIntroView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RollIntroView"));
    view_ = new QWidget(this);
    view_->setObjectName(QStringLiteral("view"));
    view_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(view_);
    column->setContentsMargins(80, 200, 80, 80);
    descriptionLabel_ = kit::TextField::label(QString(), view_);
    descriptionLabel_->setObjectName(QStringLiteral("descriptionLabel"));
    // Caps the line length; in a wider page the label stays centred instead of stretching.
    descriptionLabel_->setMaximumWidth(560);
    column->addWidget(descriptionLabel_, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The stretch takes the spare height, which keeps the label at the top.
    column->addStretch(1);
    kit::EdgePins::pin(*view_);
}

RollIntroView::~RollIntroView() = default;

void RollIntroView::setResourceFileName(const QString& name)
{
    // The name is stored even when no text loads, so it can differ from the text on show.
    resourceFileName_ = name;
    loadIntroText(*descriptionLabel_, name);
}

} // namespace velora
