#include "WebPages.h"

#include "WebViewModelProtocol.h"
#include "foundation/Console.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QOpenGLContext>
#include <QShortcut>
#include <QVBoxLayout>
#include <dlfcn.h>

// QtGui's setter of the context all others share with: exported, though not in its public headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace velora {

namespace {

// The web engine draws through a GL context shared with the widgets'. The application makes that
// context at its start when asked to beforehand, which costs every run time and memory; made here
// it costs only a run that shows a page. Kept to the end of the process, as the engine is.
void shareGlContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

WebViewControllerMaker loadWebViewControllerMaker(const char* fileName)
{
    const auto fail = [fileName](const char* why) {
        console(QStringLiteral("Cannot load the web engine library %1: %2")
                    .arg(QString::fromUtf8(fileName), QString::fromUtf8(why ? why : "unknown error")));
        return nullptr;
    };
    Dl_info self{};
    if (dladdr(reinterpret_cast<const void*>(&loadWebViewControllerMaker), &self) == 0 || !self.dli_fname)
        return fail("the program's library folder is unknown");
    const QString path = QFileInfo(QString::fromUtf8(self.dli_fname)).absolutePath() + QLatin1Char('/') + QString::fromUtf8(fileName);
    shareGlContexts();
    // Never unloaded: its pages and the web engine's threads live as long as the program.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail(dlerror());
    void* maker = dlsym(library, webViewControllerMakerName);
    if (!maker)
        return fail(dlerror());
    return reinterpret_cast<WebViewControllerMaker>(maker);
}

std::shared_ptr<kit::ViewController> makeWebViewController(std::shared_ptr<WebViewModelProtocol> viewModel)
{
    static const WebViewControllerMaker maker = loadWebViewControllerMaker(webEngineLibrary);
    if (!maker)
        return makeUnavailableWebPage(std::move(viewModel));
    return std::shared_ptr<kit::ViewController>(maker(std::move(viewModel)));
}

std::shared_ptr<kit::ViewController> makeUnavailableWebPage(std::shared_ptr<WebViewModelProtocol> viewModel)
{
    auto controller = std::make_shared<kit::ViewController>();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("unavailableWebPage"));
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    auto* layout = new QVBoxLayout(view);
    auto* label = new QLabel(QStringLiteral("This page cannot be shown."), view);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, view,
                     [model = std::move(viewModel)] { model->actions().onNext(WebViewAction::cancel()); });
    // Takes the focus when shown, so Escape reaches it.
    view->setFocusPolicy(Qt::StrongFocus);
    controller->setView(view);
    controller->setInitialFirstResponder(view);
    return controller;
}

} // namespace velora
