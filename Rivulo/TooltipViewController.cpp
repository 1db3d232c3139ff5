#include "TooltipViewController.h"

#include "Rivulo/StartRivulo.h"
#include "foundation/Fatal.h"
#include "kit/Nib.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace velora {

namespace {
const QString tooltipNib = QStringLiteral("TooltipViewController");
} // namespace

TooltipViewController::TooltipViewController() : kit::ViewController(tooltipNib, rivuloBundle())
{
    if (!kit::NibRegistry::shared().nib(tooltipNib, rivuloBundle()))
        fatal(QStringLiteral("Could not load the nib named %1 in bundle %2").arg(tooltipNib, rivuloBundle()));
}

QString TooltipViewController::infoString() const
{
    return infoTextField_ ? infoTextField_->text() : QString();
}

void TooltipViewController::setInfoString(const QString& text)
{
    if (infoTextField_)
        infoTextField_->setText(text);
}

void registerTooltipNib()
{
    kit::NibRegistry::shared().registerNib(
        tooltipNib,
        [](QObject* owner) -> QList<QObject*> {
            auto* view = new QFrame;
            view->setObjectName(QStringLiteral("tooltip"));
            view->setFrameShape(QFrame::Box);
            view->setBackgroundRole(QPalette::ToolTipBase);
            view->setForegroundRole(QPalette::ToolTipText);
            view->setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(view);
            layout->setContentsMargins(8, 4, 8, 4);
            auto* label = new QLabel(view);
            label->setForegroundRole(QPalette::ToolTipText);
            label->setObjectName(QStringLiteral("infoTextField"));
            // Catalogue texts end up here: never rich text.
            label->setTextFormat(Qt::PlainText);
            layout->addWidget(label);
            if (auto* controller = dynamic_cast<TooltipViewController*>(owner)) {
                controller->infoTextField_ = label;
                controller->setView(view);
            }
            return {view};
        },
        rivuloBundle());
}

} // namespace velora
