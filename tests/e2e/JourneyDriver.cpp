#include "JourneyDriver.h"

#include "Preferences/Preferences.h"
#include "Program/Program.h"
#include "Service/Service.h"
#include "Tolvek/Color.h"
#include "UI/TooltipButton.h"
#include "foundation/HttpClient.h"
#include "foundation/NotificationCenter.h"
#include "Model/Collection.h"
#include "UI/SolidRoundedButton.h"
#include "data/Queries/Queries.h"
#include "data/Repository/RepositoryProtocol.h"
#include "screens/library/LibraryViewHeader.h"
#include "screens/explore/CollectionCollectionViewHeader.h"
#include "kit/CollectionView.h"
#include "kit/TextField.h"

#include <QAbstractButton>
#include <QLabel>
#include <QUrl>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace velora::e2e {

namespace {

QString script;

void report(const QString& line)
{
    std::fprintf(stdout, "e2e: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* mainWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("mainWindow") && top->isVisible())
            return top;
    return nullptr;
}

template<class T = QWidget>
std::vector<T*> shown(const QString& name = {})
{
    std::vector<T*> result;
    QWidget* window = mainWindow();
    if (!window)
        return result;
    for (T* widget : window->findChildren<T*>(name))
        if (widget->isVisible())
            result.push_back(widget);
    return result;
}

template<class T = QWidget>
T* first(const QString& name = {})
{
    const auto all = shown<T>(name);
    return all.empty() ? nullptr : all.front();
}

QString windowShows();

// A press and release where a user would click: on whatever is on top at the centre of `target`.
void click(QWidget* target, std::optional<QPoint> at = std::nullopt)
{
    const QPoint global = target->mapToGlobal(at.value_or(target->rect().center()));
    QWidget* receiver = QApplication::widgetAt(global);
    if (!receiver || receiver->window() != target->window())
        receiver = target;
    QTest::mouseClick(receiver, Qt::LeftButton, {}, receiver->mapFromGlobal(global));
}

// Whether a click at the widget's centre reaches it, as it does once a screen's push has settled.
bool reachable(QWidget* target)
{
    QWidget* at = QApplication::widgetAt(target->mapToGlobal(target->rect().center()));
    return at && (at == target || target->isAncestorOf(at));
}

kit::TextField* textShown(const QString& text)
{
    for (auto* field : shown<kit::TextField>())
        if (field->stringValue() == text)
            return field;
    return nullptr;
}

// The tabs from the left: Explore, Roll, Favorites.
QAbstractButton* tab(int index)
{
    QWidget* tabs = first(QStringLiteral("tabs"));
    if (!tabs)
        return nullptr;
    auto buttons = tabs->findChildren<QAbstractButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return index < buttons.size() ? buttons[index] : nullptr;
}

int exploreSections()
{
    QWidget* explore = first(QStringLiteral("explore"));
    auto* view = explore ? explore->findChild<kit::CollectionView*>() : nullptr;
    return view && view->isVisible() ? view->numberOfSections() : 0;
}

// Only the Roll is up: the screen it replaced has gone.
bool rollSettled()
{
    return !first(QStringLiteral("explore")) && !first<CollectionCollectionViewHeader>();
}

kit::CollectionView* rollView()
{
    QWidget* roll = first(QStringLiteral("RollViewController"));
    auto* view = roll ? roll->findChild<kit::CollectionView*>(QStringLiteral("collectionView")) : nullptr;
    return view && view->isVisible() ? view : nullptr;
}

// The pictures in each of the Roll's sections, as "0,1,3".
QString rollSections()
{
    QStringList counts;
    for (int section = 0, sections = rollView() ? rollView()->numberOfSections() : 0; section < sections; ++section)
        counts << QString::number(rollView()->numberOfItems(section));
    return counts.join(QLatin1Char(','));
}

int rollItems()
{
    int items = 0;
    for (int section = 0, sections = rollView() ? rollView()->numberOfSections() : 0; section < sections; ++section)
        items += rollView()->numberOfItems(section);
    return items;
}

// The steps of a script, each awaited by polling its condition, with a bound.
class Driver : public QObject {
public:
    struct Step {
        QString name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit Driver(std::vector<Step> steps) : steps_(std::move(steps))
    {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [this, input] {
            char buffer[64];
            const auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0)
                input->setEnabled(false);
            for (ssize_t i = 0; i < count; ++i)
                goAheads_ += buffer[i] == '\n';
        });
        connect(&timer_, &QTimer::timeout, this, &Driver::poll);
        timer_.start(25);
        since_.start();
    }

    // A step that waits for the test's go-ahead.
    static Step await(const QString& name, std::function<QString()> describe = {})
    {
        auto reported = std::make_shared<bool>(false);
        return {QStringLiteral("at-") + name, [name, describe, reported] {
                    if (!*reported) {
                        report(name + (describe ? QLatin1Char(' ') + describe() : QString()));
                        *reported = true;
                    }
                    return instance->goAheads_ > instance->used_;
                },
                [] { ++instance->used_; }};
    }

    static inline Driver* instance = nullptr;

private:
    void poll()
    {
        if (next_ >= steps_.size()) {
            timer_.stop();
            return;
        }
        Step& step = steps_[next_];
        if (step.ready()) {
            if (step.act)
                step.act();
            ++next_;
            since_.restart();
            return;
        }
        // A wait for the test's go-ahead is bounded by the test.
        if (since_.elapsed() > 60'000 && !step.name.startsWith(QLatin1String("at-"))) {
            report(QStringLiteral("failed ") + step.name + QStringLiteral("; the window shows: ") + windowShows());
            QCoreApplication::exit(3);
            timer_.stop();
        }
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer since_;
    int goAheads_ = 0;
    int used_ = 0;
};

QPoint startButtonCentre;
QElapsedTimer clicked;
bool startButtonFound = false;

QWebEngineView* welcomePage()
{
    return first<QWebEngineView>();
}

std::vector<Driver::Step> quitSteps()
{
    auto menuOpen = std::make_shared<QPointer<QMenu>>();
    return {
        {QStringLiteral("menu bar"), [] { return first<QMenuBar>() != nullptr; },
         [] {
             auto* bar = first<QMenuBar>();
             click(bar, bar->actionGeometry(bar->actions().value(0)).center());
         }},
        {QStringLiteral("menu"),
         [menuOpen] {
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
                     *menuOpen = menu;
             return !menuOpen->isNull();
         },
         [menuOpen] {
             QMenu* menu = *menuOpen;
             for (QAction* action : menu->actions())
                 if (action->text().remove(QLatin1Char('&')) == QLatin1String("Quit Velora"))
                     QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
         }},
        {QStringLiteral("ask to keep"), [] { return first(QStringLiteral("declineButton")) != nullptr; },
         [] {
             report(QStringLiteral("ask-to-keep"));
             click(first(QStringLiteral("declineButton")));
         }},
    };
}

// The Roll screen listing the collection's pictures, then Quit.
void appendRollAndQuit(std::vector<Driver::Step>& steps)
{
    // A tab pressed while a screen still slides in is ignored, so a user presses it again.
    auto pressed = std::make_shared<QElapsedTimer>();
    steps.push_back({QStringLiteral("roll"),
                     [pressed] {
                         if (!pressed->isValid())
                             pressed->start();
                         if (!rollView() && pressed->elapsed() > 2000 && tab(1)) {
                             click(tab(1));
                             pressed->restart();
                         }
                         return rollItems() >= 4 && rollSettled();
                     },
                     {}});
    steps.push_back(Driver::await(QStringLiteral("roll"), [] {
        return QStringLiteral("items=%1 sections=%2").arg(rollItems()).arg(rollSections());
    }));
    for (auto& step : quitSteps())
        steps.push_back(std::move(step));
}

std::vector<Driver::Step> firstRun()
{
    std::vector<Driver::Step> steps{
        {QStringLiteral("main window"), [] { return mainWindow() != nullptr; }, {}},
        // A new user meets the welcome page first and presses its Start button.
        {QStringLiteral("welcome page"),
         [] {
             QWebEngineView* page = welcomePage();
             // Input reaches the page through its focus proxy, which comes with the first frame.
             if (!page || !page->focusProxy())
                 return false;
             // The button's place once the page has drawn a frame: input before that is lost.
             page->page()->runJavaScript(
                 QStringLiteral("(function(){if(!window.drawn){requestAnimationFrame(function(){window.drawn=true;});return null;}"
                                "var b=document.getElementById('start');"
                                "if(!b)return null;var r=b.getBoundingClientRect();return [r.x+r.width/2,r.y+r.height/2];})()"),
                 [](const QVariant& result) {
                     const QVariantList centre = result.toList();
                     if (centre.size() == 2) {
                         startButtonCentre = QPoint(int(centre[0].toDouble()), int(centre[1].toDouble()));
                         startButtonFound = true;
                     }
                 });
             return startButtonFound;
         },
         [] {
             report(QStringLiteral("welcome"));
             QTest::mouseClick(welcomePage()->focusProxy(), Qt::LeftButton, {}, startButtonCentre);
             clicked.start();
         }},
        // A press the page missed is pressed again, as a user would.
        {QStringLiteral("welcome closed"),
         [] {
             if (QWebEngineView* page = welcomePage(); page && clicked.elapsed() > 2000) {
                 QTest::mouseClick(page->focusProxy(), Qt::LeftButton, {}, startButtonCentre);
                 clicked.restart();
             }
             return !welcomePage() && exploreSections() > 0;
         },
         {}},
        Driver::await(QStringLiteral("explore"),
                      [] {
                          return QStringLiteral("sections=%1 featured=%2")
                              .arg(exploreSections())
                              .arg(textShown(QStringLiteral("Mountain Mornings")) ? 1 : 0);
                      }),
        {QStringLiteral("collection card"), [] { return textShown(QStringLiteral("Mountain Mornings")) != nullptr; },
         [] { click(textShown(QStringLiteral("Mountain Mornings"))); }},
        {QStringLiteral("collection"),
         [] {
             auto* header = first<CollectionCollectionViewHeader>();
             return header && header->queueButton() && header->queueButton()->isVisible() &&
                    reachable(header->queueButton());
         },
         {}},
        Driver::await(QStringLiteral("collection")),
        {QStringLiteral("roll button"), [] { return true; },
         [] {
             click(first<CollectionCollectionViewHeader>()->queueButton());
             click(tab(1));
         }},
    };
    appendRollAndQuit(steps);
    return steps;
}

std::vector<Driver::Step> nextRun()
{
    std::vector<Driver::Step> steps{
        {QStringLiteral("explore"), [] { return exploreSections() > 0 && textShown(QStringLiteral("Mountain Mornings")); }, {}},
        Driver::await(QStringLiteral("explore"), [] { return QStringLiteral("sections=%1").arg(exploreSections()); }),
        {QStringLiteral("roll tab"), [] { return tab(1) != nullptr; }, [] { click(tab(1)); }},
    };
    appendRollAndQuit(steps);
    return steps;
}

// The heart of the collection shown is filled: the collection is a favourite.
bool heartFilled()
{
    auto* header = first<CollectionCollectionViewHeader>();
    return header && header->favoriteButton() && header->favoriteButton()->backgroundColor() == gold();
}

// The heart of a collection screen, of Explore's or of Favorites', is filled.
bool anyHeartFilled()
{
    for (auto* heart : shown<TooltipButton>(QStringLiteral("favoriteButton")))
        if (heart->backgroundColor() == gold() && reachable(heart))
            return true;
    return false;
}

// What a person would read in the window and the hearts' state, for a step that never came.
QString windowShows()
{
    QStringList seen;
    for (auto* field : shown<kit::TextField>())
        if (!field->stringValue().isEmpty())
            seen << field->stringValue();
    for (auto* heart : shown<TooltipButton>(QStringLiteral("favoriteButton")))
        seen << QStringLiteral("[heart%1%2%3]")
                    .arg(heart->isEnabled() ? QString() : QStringLiteral(" greyed"),
                         heart->backgroundColor() == gold() ? QStringLiteral(" filled") : QString(),
                         reachable(heart) ? QString() : QStringLiteral(" covered"));
    return seen.join(QStringLiteral(" | "));
}

// The Favorites screen is up alone, listing the collection.
bool favoritesList(const QString& title)
{
    return first<LibraryViewHeader>() && !first(QStringLiteral("explore")) && !first<CollectionCollectionViewHeader>() &&
           textShown(title);
}

// Answers the program got from the catalogue, by the path they answered.
QStringList answeredPaths;

// Signed in as the account whose token the test gives, as a keyring would keep it between starts.
Driver::Step signedIn()
{
    return {QStringLiteral("main window"), [] { return mainWindow() != nullptr; }, [] {
                Service::shared().preferences()->setToken(qEnvironmentVariable("VELORA_E2E_TOKEN"));
            }};
}

Driver::Step openCollection(const QString& title, std::function<bool()> also = [] { return true; })
{
    return {QStringLiteral("collection card"), [title, also] { return textShown(title) != nullptr && also(); },
            [title] { click(textShown(title)); }};
}

// Favorites listing the collection, then Quit.
void appendFavoritesAndQuit(std::vector<Driver::Step>& steps, const QString& title)
{
    auto pressed = std::make_shared<QElapsedTimer>();
    steps.push_back({QStringLiteral("favorites"),
                     [pressed, title] {
                         if (!pressed->isValid())
                             pressed->start();
                         if (!first<LibraryViewHeader>() && pressed->elapsed() > 2000 && tab(2)) {
                             click(tab(2));
                             pressed->restart();
                         }
                         return favoritesList(title);
                     },
                     {}});
    steps.push_back(Driver::await(QStringLiteral("favorites"), [title] {
        return QStringLiteral("listed=%1").arg(favoritesList(title) ? 1 : 0);
    }));
    for (auto& step : quitSteps())
        steps.push_back(std::move(step));
}

// The collection screen with its heart in reach, after a card pressed again if Explore reloaded.
Driver::Step collectionHeart(const QString& title)
{
    auto pressed = std::make_shared<QElapsedTimer>();
    return {QStringLiteral("heart"),
            [pressed, title] {
                auto* header = first<CollectionCollectionViewHeader>();
                if (!pressed->isValid())
                    pressed->start();
                if (!header && pressed->elapsed() > 2000 && textShown(title)) {
                    click(textShown(title));
                    pressed->restart();
                }
                return header && header->favoriteButton() && header->favoriteButton()->isVisible() &&
                       reachable(header->favoriteButton());
            },
            {}};
}

// The heart is named "Add to Favorites" once the program knows the collection is not liked: a
// press before that is not acted on, and the heart stays clear.
bool heartOffersToAdd()
{
    auto* header = first<CollectionCollectionViewHeader>();
    return header && header->favoriteButton() && header->favoriteButton()->isEnabled() &&
           header->favoriteButton()->accessibleName() == QLatin1String("Add to Favorites");
}

// Signed in, the heart on Mountain Mornings pressed, then Favorites.
std::vector<Driver::Step> favouriteRun()
{
    const QString title = QStringLiteral("Mountain Mornings");
    std::vector<Driver::Step> steps{
        signedIn(),
        openCollection(title),
        collectionHeart(title),
        {QStringLiteral("heart offers to add"), heartOffersToAdd,
         [] { click(first<CollectionCollectionViewHeader>()->favoriteButton()); }},
        {QStringLiteral("heart filled"), heartFilled, {}},
        Driver::await(QStringLiteral("liked"), [] { return QStringLiteral("heart=%1").arg(heartFilled() ? 1 : 0); }),
        {QStringLiteral("favorites tab"), [] { return tab(2) != nullptr; }, [] { click(tab(2)); }},
    };
    appendFavoritesAndQuit(steps, title);
    return steps;
}

// Signed in again: Favorites lists the collection once the catalogue's answer of the account's
// favourites came, and its heart is filled; a step not reached in time ends the run.
std::vector<Driver::Step> favouriteAgainRun()
{
    const QString title = QStringLiteral("Mountain Mornings");
    const auto answered = [](const QString& path) {
        return std::any_of(answeredPaths.begin(), answeredPaths.end(),
                           [&](const QString& seen) { return seen.startsWith(path); });
    };
    auto pressed = std::make_shared<QElapsedTimer>();
    // A tab pressed while a screen still slides in is ignored, so a user presses it again.
    const auto onTab = [pressed](int index, std::function<bool()> shown) {
        return [pressed, index, shown] {
            if (!pressed->isValid() || pressed->elapsed() > 2000) {
                if (!shown() && tab(index))
                    click(tab(index));
                pressed->start();
            }
            return shown();
        };
    };
    std::vector<Driver::Step> steps{
        signedIn(),
        {QStringLiteral("favorites"),
         onTab(2, [answered, title] { return answered(QStringLiteral("/api/v1/favorites")) && favoritesList(title); }), {}},
        Driver::await(QStringLiteral("favorites"), [title] {
            return QStringLiteral("listed=%1").arg(favoritesList(title) ? 1 : 0);
        }),
        openCollection(title),
        {QStringLiteral("collection"), [] { return anyHeartFilled(); }, {}},
        Driver::await(QStringLiteral("collection"), [] { return QStringLiteral("heart=%1").arg(anyHeartFilled() ? 1 : 0); }),
    };
    for (auto& step : quitSteps())
        steps.push_back(std::move(step));
    return steps;
}

// The words of the notice laid over the window while it shows, percent-encoded; empty while none
// shows.
QString noticeSaid()
{
    QWidget* notice = first(QStringLiteral("signInNotice"));
    if (!notice)
        return {};
    QStringList said;
    for (auto* label : notice->findChildren<QLabel*>())
        said << label->text();
    return QString::fromLatin1(QUrl::toPercentEncoding(said.join(QLatin1Char(' '))));
}

// Favorites, listing or, signed out, its introduction.
bool favoritesShown()
{
    return first<LibraryViewHeader>() != nullptr || first(QStringLiteral("introView")) != nullptr;
}

bool signedInNow()
{
    return Service::shared().preferences()->token().has_value();
}

// Whether the store holds a favourite, as the hearts show it.
bool anyLiked()
{
    static bool liked = true;
    static const rx::Disposable watching =
        Service::shared().repository()->exists<Collection>(AnyQuery(CollectionQuery::liked())).subscribe([](bool now) {
            liked = now;
        });
    return liked;
}

QString endedValues()
{
    // One arg() call: the percent-encoded notice holds "%2C" and the like.
    return QStringLiteral("notice=%1 token=%2 liked=%3")
        .arg(noticeSaid(), QString::number(signedInNow() ? 1 : 0), QString::number(anyLiked() ? 1 : 0));
}

// Goes on once `done` holds, or after `bound` whatever it says, so that the test sees what is shown.
Driver::Step until(const QString& name, std::function<bool()> done, qint64 bound = 20'000)
{
    auto since = std::make_shared<QElapsedTimer>();
    return {name, [since, done, bound] {
                if (!since->isValid())
                    since->start();
                return done() || since->elapsed() > bound;
            },
            {}};
}

bool endedHere()
{
    return !noticeSaid().isEmpty() && !signedInNow() && !anyLiked();
}


// Signed in, a like on Mountain Mornings once the test changed the password elsewhere.
std::vector<Driver::Step> endedAtALikeRun()
{
    const QString title = QStringLiteral("Mountain Mornings");
    std::vector<Driver::Step> steps{
        signedIn(),
        openCollection(title),
        collectionHeart(title),
        Driver::await(QStringLiteral("collection"), [] { return QStringLiteral("heart=%1").arg(heartFilled() ? 1 : 0); }),
        {QStringLiteral("like"), [] { return first<CollectionCollectionViewHeader>() != nullptr; },
         [] { click(first<CollectionCollectionViewHeader>()->favoriteButton()); }},
        until(QStringLiteral("ended"), endedHere),
        Driver::await(QStringLiteral("ended"), endedValues),
    };
    for (auto& step : quitSteps())
        steps.push_back(std::move(step));
    return steps;
}

SolidRoundedButton* favoritesEdit()
{
    auto* header = first<LibraryViewHeader>();
    return header ? header->findChild<SolidRoundedButton*>(QStringLiteral("actionButton")) : nullptr;
}

// Signed in, Favorites listing Mountain Mornings; once the test changed the password elsewhere,
// Edit and the collection's cross.
std::vector<Driver::Step> endedAtADeleteRun()
{
    const QString title = QStringLiteral("Mountain Mornings");
    auto pressed = std::make_shared<QElapsedTimer>();
    std::vector<Driver::Step> steps{
        signedIn(),
        {QStringLiteral("favorites"),
         [pressed, title] {
             if (!pressed->isValid() || pressed->elapsed() > 2000) {
                 if (!first<LibraryViewHeader>() && tab(2))
                     click(tab(2));
                 pressed->start();
             }
             return favoritesList(title) && favoritesEdit() && favoritesEdit()->isEnabled();
         },
         {}},
        Driver::await(QStringLiteral("favorites"),
                      [title] { return QStringLiteral("listed=%1").arg(favoritesList(title) ? 1 : 0); }),
        {QStringLiteral("edit"), [] { return favoritesEdit() != nullptr; }, [] { click(favoritesEdit()); }},
        {QStringLiteral("cross"),
         [] {
             auto* cross = first(QStringLiteral("deleteButton"));
             return cross && reachable(cross);
         },
         [] { click(first(QStringLiteral("deleteButton"))); }},
        until(QStringLiteral("ended"), endedHere),
        Driver::await(QStringLiteral("ended"), [title] {
            return endedValues() + QStringLiteral(" listed=%1").arg(favoritesList(title) ? 1 : 0);
        }),
    };
    for (auto& step : quitSteps())
        steps.push_back(std::move(step));
    return steps;
}

// Started with the sign-in kept from before the password changed elsewhere: nothing clicked, then
// the sign-in page the refusal opened closed, and Favorites.
std::vector<Driver::Step> endedAtStartRun()
{
    const QString title = QStringLiteral("Mountain Mornings");
    auto pressed = std::make_shared<QElapsedTimer>();
    std::vector<Driver::Step> steps{
        signedIn(),
        until(QStringLiteral("ended"), endedHere),
        Driver::await(QStringLiteral("ended"), endedValues),
        {QStringLiteral("favorites"),
         [pressed] {
             if (!pressed->isValid() || pressed->elapsed() > 2000) {
                 // The refusal opened the sign-in page, which holds the tabs: its Close first.
                 QWidget* close = first(QStringLiteral("backButton"));
                 if (tab(2) && !tab(2)->isEnabled() && close && reachable(close))
                     click(close);
                 else if (!favoritesShown() && tab(2))
                     click(tab(2));
                 pressed->start();
             }
             return favoritesShown();
         },
         {}},
        Driver::await(QStringLiteral("favorites"),
                      [title] { return QStringLiteral("listed=%1").arg(favoritesList(title) ? 1 : 0); }),
    };
    for (auto& step : quitSteps())
        steps.push_back(std::move(step));
    return steps;
}

// Started with the keyring locked and its prompt dismissed: nothing clicked, the notice read.
std::vector<Driver::Step> lockedStartRun()
{
    std::vector<Driver::Step> steps{
        {QStringLiteral("main window"), [] { return mainWindow() != nullptr; }, {}},
        until(QStringLiteral("notice"), [] { return !noticeSaid().isEmpty(); }),
        Driver::await(QStringLiteral("locked"), endedValues),
    };
    for (auto& step : quitSteps())
        steps.push_back(std::move(step));
    return steps;
}

// The picture of the heart as drawn now.
QImage heartPicture()
{
    auto* header = first<CollectionCollectionViewHeader>();
    return header && header->favoriteButton() ? header->favoriteButton()->grab().toImage() : QImage();
}

// Signed in on a collection screen; once the test stopped the service, a like, which finds that
// out, and the heart as it is then drawn.
std::vector<Driver::Step> offlineLikeRun()
{
    const QString title = QStringLiteral("Mountain Mornings");
    auto usable = std::make_shared<QImage>();
    std::vector<Driver::Step> steps{
        signedIn(),
        openCollection(title),
        collectionHeart(title),
        {QStringLiteral("heart drawn"), [] { return !heartFilled(); }, [usable] { *usable = heartPicture(); }},
        Driver::await(QStringLiteral("collection")),
        {QStringLiteral("like"), [] { return first<CollectionCollectionViewHeader>() != nullptr; },
         [] { click(first<CollectionCollectionViewHeader>()->favoriteButton()); }},
        until(QStringLiteral("banner"), [] { return first(QStringLiteral("issuesView")) && !heartFilled(); }),
        // Once the heart's look has followed.
        until(QStringLiteral("heart redrawn"), [usable] { return heartPicture() != *usable; }, 3000),
        {QStringLiteral("like again"), [] { return true; },
         [] { click(first<CollectionCollectionViewHeader>()->favoriteButton()); }},
        Driver::await(QStringLiteral("offline"), [usable] {
            auto* heart = first<CollectionCollectionViewHeader>()->favoriteButton();
            return QStringLiteral("banner=%1 enabled=%2 looks-usable=%3 filled=%4")
                .arg(first(QStringLiteral("issuesView")) ? 1 : 0)
                .arg(heart->isEnabled() ? 1 : 0)
                .arg(heartPicture() == *usable ? 1 : 0)
                .arg(heartFilled() ? 1 : 0);
        }),
    };
    for (auto& step : quitSteps())
        steps.push_back(std::move(step));
    return steps;
}

std::vector<Driver::Step> scripted()
{
    if (script == QLatin1String("ended-like"))
        return endedAtALikeRun();
    if (script == QLatin1String("ended-delete"))
        return endedAtADeleteRun();
    if (script == QLatin1String("ended-start"))
        return endedAtStartRun();
    if (script == QLatin1String("locked-start"))
        return lockedStartRun();
    if (script == QLatin1String("offline-like"))
        return offlineLikeRun();
    if (script == QLatin1String("first"))
        return firstRun();
    if (script == QLatin1String("favourite"))
        return favouriteRun();
    if (script == QLatin1String("favourite-again"))
        return favouriteAgainRun();
    return nextRun();
}

void startDriver()
{
    // Called while the application object is being built: the steps start once its loop runs.
    auto* driver = new Driver(scripted());
    static rx::Disposable answers = NotificationCenter::defaultCenter()
                                        .notifications(HttpClient::answeredNotification)
                                        .subscribe([](const Notification& answer) {
                                            answeredPaths << answer.userInfo.value(QStringLiteral("url")).toUrl().path();
                                        });
    driver->setParent(QCoreApplication::instance());
    Driver::instance = driver;
}

} // namespace

int runJourneyChild(const QString& which, int& argc, char** argv)
{
    script = which;
    qAddPreRoutine(startDriver);
    const int status = runProgram(argc, argv);
    report(QStringLiteral("exit status=%1").arg(status));
    return status;
}

} // namespace velora::e2e
