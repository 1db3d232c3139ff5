#include "Application/VeloraApplication.h"
#include "Menu/AskToKeepMenuAppViewController.h"
#include "Menu/AskToKeepMenuAppViewModel.h"
#include "Preferences/UserDefaults.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/Window.h"
#include "rx/Rx.h"
#include "support/FakeRouter.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

namespace {

struct DialogFixture {
    test::TemporaryXdgDirs dirs;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<test::FakeRouter> router = std::make_shared<test::FakeRouter>();
    std::shared_ptr<AskToKeepMenuAppViewController> controller = std::make_shared<AskToKeepMenuAppViewController>(
        std::make_shared<AskToKeepMenuAppViewModel>(AskToKeepMenuAppViewModel::Services{
            preferences, router, [log = log] { log->append(QStringLiteral("terminate")); }}));
    kit::Window window{QRect(0, 0, 420, 300)};
    rx::DisposeBag bag;

    DialogFixture()
    {
        window.setContentViewController(controller);
        window.show();
        VeloraApplication::instance().terminationSubject.asObservable()
            .subscribe([this](VeloraApplication::Sender) {
                const auto stored = preferences->closeMenuApp();
                log->append((stored ? (*stored ? QStringLiteral("quit:true") : QStringLiteral("quit:false"))
                                    : QStringLiteral("quit:unset"))
                            + QStringLiteral(" back:%1").arg(router->backSteps));
            })
            .disposed(bag);
    }
    void click(const char* name) { controller->view()->findChild<QAbstractButton*>(QLatin1String(name))->click(); }
};

} // namespace

TEST(KeepDialog, KeepingStoresTheAnswerBeforeTheQuitIsHeardThenGoesBack)
{
    DialogFixture f;
    f.click("acceptButton");
    EXPECT_EQ(*f.log, QStringList{QStringLiteral("quit:false back:0")});
    EXPECT_EQ(f.router->backSteps, 1);
    EXPECT_EQ(f.preferences->closeMenuApp(), std::optional<bool>(false));
}

TEST(KeepDialog, QuittingStoresTheAnswerAndEndsTheProgram)
{
    DialogFixture f;
    f.click("declineButton");
    EXPECT_EQ(*f.log, QStringList{QStringLiteral("terminate")});
    EXPECT_EQ(f.preferences->closeMenuApp(), std::optional<bool>(true));
}

TEST(KeepDialog, EscapeNeitherAnswersNorCloses)
{
    DialogFixture f;
    QTest::keyClick(&f.window, Qt::Key_Escape);
    EXPECT_TRUE(f.window.isVisible());
    EXPECT_TRUE(f.log->isEmpty());
    EXPECT_EQ(f.router->backSteps, 0);
    EXPECT_EQ(f.preferences->closeMenuApp(), std::nullopt);
}

} // namespace velora
