#include "AboutWindowController.h"

#include "kit/Nib.h"
#include "kit/Window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace velora {

const QString AboutWindowController::nibName = QStringLiteral("AboutWindowController");

AboutWindowController::AboutWindowController() : kit::WindowController(nibName) {}

void AboutWindowController::registerNib()
{
    kit::NibRegistry::shared().registerNib(nibName, [](QObject* owner) -> QList<QObject*> {
        auto* window = new kit::Window(QRect(0, 0, 300, 140), kit::Window::StyleMask(kit::Window::Titled | kit::Window::Closable));
        window->setObjectName(nibName);
        window->setWindowTitle(QObject::tr("About Velora"));
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(20, 20, 20, 20);
        auto* name = new QLabel(QStringLiteral("Velora"), content);
        QFont bold = name->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.4);
        name->setFont(bold);
        name->setAlignment(Qt::AlignCenter);
        auto* version = new QLabel(QObject::tr("Version %1").arg(QCoreApplication::applicationVersion()), content);
        version->setObjectName(QStringLiteral("version"));
        version->setAlignment(Qt::AlignCenter);
        layout->addWidget(name);
        layout->addWidget(version);
        window->setContentView(content);
        if (auto* controller = qobject_cast<kit::WindowController*>(owner))
            controller->setWindow(window);
        return {window};
    });
}

} // namespace velora
