#include "Application/VeloraApplication.h"
#include "Menu/AskToKeepMenuAppViewController.h"
#include "Menu/AskToKeepMenuAppViewModel.h"
#include "Preferences/UserDefaults.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/Window.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

namespace {

class BackRouter final : public RouterProtocol {
public:
    explicit BackRouter(std::shared_ptr<QStringList> log) : log_(std::move(log)) {}
    ViewControllers controllers() const override { return {}; }
    rx::AnyObserver<Route> moveNext() const override { return rx::PublishSubject<Route>().asObserver(); }
    rx::AnyObserver<rx::Unit> moveBack() const override
    {
        auto log = log_;
        return rx::AnyObserver<rx::Unit>(std::function<void(const rx::Unit&)>([log](const rx::Unit&) { log->append(QStringLiteral("back")); }));
    }
    rx::Observable<Route> lastRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<Route> lastStackRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<bool> returnable() const override { return rx::Observable<bool>::never(); }
    rx::Observable<NavigationOutput> output() override { return rx::Observable<NavigationOutput>::never(); }
    NavigationOutput next(const Route&) override { return {}; }
    NavigationOutput back() override { return {}; }
    rx::Observable<bool> exists(const Route&) const override { return rx::Observable<bool>::never(); }

private:
    std::shared_ptr<QStringList> log_;
};

struct DialogFixture {
    test::TemporaryXdgDirs dirs;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<AskToKeepMenuAppViewController> controller = std::make_shared<AskToKeepMenuAppViewController>(
        std::make_shared<AskToKeepMenuAppViewModel>(AskToKeepMenuAppViewModel::Services{
            preferences, std::make_shared<BackRouter>(log), [log = log] { log->append(QStringLiteral("terminate")); }}));
    kit::Window window{QRect(0, 0, 420, 300)};
    rx::DisposeBag bag;

    DialogFixture()
    {
        window.setContentViewController(controller);
        window.show();
        VeloraApplication::instance().terminationSubject.asObservable()
            .subscribe([this](VeloraApplication::Sender) {
                const auto stored = preferences->closeMenuApp();
                log->append(stored ? (*stored ? QStringLiteral("quit:true") : QStringLiteral("quit:false"))
                                   : QStringLiteral("quit:unset"));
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
    EXPECT_EQ(*f.log, (QStringList{QStringLiteral("quit:false"), QStringLiteral("back")}));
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
    EXPECT_EQ(f.preferences->closeMenuApp(), std::nullopt);
}

} // namespace velora
