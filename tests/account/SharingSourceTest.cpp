/*
 * Checks how an image or a collection is shared: the link and message text, the services a picker
 * offers, and the tracker event a choice sends. Each test builds a SharingSource from a Content, a
 * tracker source and the fixture's fake tracker, then calls the picker's delegate methods directly
 * or clicks a real menu in a shown window. Addresses that a service opens are recorded by a fake
 * opener installed in the shared kit::Workspace. That opener and the catalogue variable reach
 * beyond one test, so the fixture's destructor takes both away again.
 */
#include "account/SharingSource.h"
#include "Networking/VeloraConst.h"
#include "kit/Menu.h"
#include "kit/MenuItem.h"
#include "kit/Pasteboard.h"
#include "kit/SharingService.h"
#include "kit/Window.h"
#include "kit/Workspace.h"
#include "support/FakeTrackerService.h"
#include "support/FakeUrlOpener.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace velora;
using Content = SharingSource::Content;
using Identity = SharingSource::Content::Identity;

namespace {

// A share path of our own and a fake opener for the length of a test.
struct Sharing : ::testing::Test {
    Sharing() { qputenv("VELORA_CATALOGUE_URL", "https://share.velora.example/"); }
    ~Sharing() override
    {
        qunsetenv("VELORA_CATALOGUE_URL");
        // The workspace outlives the fixture. Without this step later code would go on opening
        // addresses through this test's fake.
        kit::Workspace::shared().setUrlOpener(previous);
    }

    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    std::shared_ptr<test::FakeUrlOpener> opener = std::make_shared<test::FakeUrlOpener>();
    // Installing the fake is a side effect of this initialiser, which keeps the opener that was
    // there before. Members are initialised in the order they are declared, so this one has to
    // stay below opener.
    std::shared_ptr<kit::UrlOpener> previous = kit::Workspace::shared().setUrlOpener(opener);
};

TEST_F(Sharing, LinksNameTheCollectionThenTheImageEachAsOneComponent)
{
    const QString base = VeloraConst::target().sharePath;
    struct Case {
        Content content;
        QString path;
    };
    // The collection comes before the image, and for both the second value is used when there is
    // one, otherwise the id. Reserved characters are escaped within their component: in "a/b?c#d%e
    // f" the slash becomes %2F, the question mark %3F and the hash %23, so an id cannot add a path
    // level, a query or a fragment. The "é" goes out as its two UTF-8 bytes, %C3%A9.
    const Case cases[] = {
        {Content::cln({"c1", QStringLiteral("blue-hour")}), "/blue-hour"},
        {Content::cln({"c1", std::nullopt}), "/c1"},
        {Content::img({"i9", std::nullopt}, {"c1", QStringLiteral("blue-hour")}), "/blue-hour/i9"},
        {Content::img({"i9", QStringLiteral("dune")}, {"c1", std::nullopt}), "/c1/dune"},
        {Content::cln({"a/b?c#d%e f", std::nullopt}), "/a%2Fb%3Fc%23d%25e%20f"},
        {Content::img({QStringLiteral("caf\u00e9"), std::nullopt}, {"../x", std::nullopt}), "/..%2Fx/caf%C3%A9"},
    };
    for (const Case& c : cases) {
        SharingSource source(c.content, TrackerService::Source::preview, tracker);
        // The default text form of a QUrl decodes some escapes, such as %20, so the fully encoded
        // form is compared.
        EXPECT_EQ(source.link().toString(QUrl::FullyEncoded), base + c.path) << c.path.toStdString();
        EXPECT_EQ(source.link().host(), QUrl(base).host());
    }
}

TEST_F(Sharing, APickerCarriesTheMessageAndTheLinkTextAndOffersCopyLinkFirst)
{
    SharingSource image(Content::img({"i9", std::nullopt}, {"c1", std::nullopt}), TrackerService::Source::preview, tracker);
    SharingSource collection(Content::cln({"c1", std::nullopt}), TrackerService::Source::collectionScreen, tracker);
    EXPECT_EQ(image.body(), QStringLiteral("Hey, I found this image and I thought you might like it.\n"
                                           "Click on the link below to check it out."));
    EXPECT_EQ(collection.body(), QStringLiteral("Hey, I found this collection and I thought you might like it.\n"
                                                "Click on the link below to check it out."));

    auto picker = image.sharingPicker();
    // The source is the delegate of its own picker. The direct calls below stand in for those the
    // picker makes when it collects services and when a choice falls.
    EXPECT_EQ(picker->delegate(), &image);
    auto email = kit::SharingService::named(kit::SharingService::Name::ComposeEmail);
    auto browser = kit::SharingService::named(kit::SharingService::Name::OpenInBrowser);
    // The third argument is the list of proposed services. Copy Link goes in front of it and the
    // proposed objects follow in their order, so two proposals give three entries.
    const auto offered = image.sharingServicesForItems(*picker, {}, {email, browser});
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(offered[0]->title(), QStringLiteral("Copy Link"));
    EXPECT_FALSE(offered[0]->image().isNull());
    EXPECT_EQ(offered[1], email);
    EXPECT_EQ(offered[2], browser);
    // The apostrophe is the typographic U+2019, so a plain one in the subject would fail here.
    EXPECT_EQ(email->subject(), QStringLiteral("I think you\u2019ll like this wallpaper"));
    EXPECT_EQ(browser->subject(), email->subject());
    // Made afresh each time, and offered with nothing proposed.
    const auto alone = image.sharingServicesForItems(*picker, {}, {});
    ASSERT_EQ(alone.size(), 1);
    // The first Copy Link is still held by the offered list, so its address cannot have been
    // reused and a different pointer means a new object.
    EXPECT_NE(alone[0], offered[0]);

    // Both proposed services act on the picker's items: one mail with the message and the link,
    // and the link in the browser.
    const QList<QVariant> items{QVariant(image.body()), QVariant(image.link().toString())};
    email->perform(items);
    browser->perform(items);
    // One opening for each service, in the order performed: the mail at index 0, the link at index
    // 1.
    ASSERT_EQ(opener->opened.size(), 2);
    const QUrl mail = opener->opened[0];
    EXPECT_EQ(mail.scheme(), "mailto");
    // Mail addresses of this scheme break lines with CR LF, so the message's single "\n" has to
    // arrive as %0D%0A.
    EXPECT_TRUE(mail.toString(QUrl::FullyEncoded).contains("it.%0D%0AClick")) << mail.toString().toStdString();
    // The expected body is the message with its breaks converted, one more CR LF, and then the
    // link on a line of its own.
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("body", QUrl::FullyDecoded),
              image.body().replace("\n", "\r\n") + "\r\n" + image.link().toString());
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded), email->subject());
    EXPECT_EQ(opener->opened[1], image.link());
}

TEST_F(Sharing, CopyLinkLeavesOnlyTheLinkOnTheClipboard)
{
    SharingSource source(Content::img({"i9", QStringLiteral("dune")}, {"c1", std::nullopt}), TrackerService::Source::menuApp,
                         tracker);
    // Something is put on the clipboard first, so that a copy which added to it instead of
    // replacing it would show.
    kit::Pasteboard::general().writeObjects({QVariant(QStringLiteral("something before"))});
    auto picker = source.sharingPicker();
    const auto copy = source.sharingServicesForItems(*picker, {}, {}).first();
    // No items are passed, so the link has to come from the service the source made and not from
    // the arguments.
    copy->perform({});
    EXPECT_EQ(kit::Pasteboard::general().urls(), QList<QUrl>{source.link()});
    EXPECT_EQ(kit::Pasteboard::general().string(), source.link().toString());
}

TEST_F(Sharing, AChoiceSendsOneShareEventWithIdsAndADismissalNothing)
{
    const QString share = VeloraConst::target().sharePath;
    const QUrl collectionLink(share + "/blue-hour");
    SharingSource collection(Content::cln({"c1", QStringLiteral("blue-hour")}), TrackerService::Source::libraryScreen, tracker);
    SharingSource image(Content::img({"i9", QStringLiteral("dune")}, {"c1", QStringLiteral("blue-hour")}),
                        TrackerService::Source::rollScreen, tracker);
    auto email = kit::SharingService::named(kit::SharingService::Name::ComposeEmail);

    auto picker = collection.sharingPicker();
    // A null service means the picker was dismissed. It must leave the tracker empty.
    collection.didChooseSharingService(*picker, nullptr);
    EXPECT_TRUE(tracker->events().empty());
    collection.didChooseSharingService(*picker, email.get());
    auto imagePicker = image.sharingPicker();
    auto copy = image.sharingServicesForItems(*imagePicker, {}, {}).first();
    // Only the choice is reported here and the service is never performed, so the event depends on
    // this call alone.
    image.didChooseSharingService(*imagePicker, copy.get());

    const auto events = tracker->events();
    ASSERT_EQ(events.size(), 2u);
    // std::get throws when the variant holds another kind of event, so this line checks the kind
    // as well.
    const auto& first = std::get<TrackerService::Share>(events[0]);
    EXPECT_EQ(first.item, TrackerService::Item::collection);
    EXPECT_EQ(first.source, TrackerService::Source::libraryScreen);
    EXPECT_EQ(first.url, collectionLink);
    EXPECT_EQ(first.destination, "Email");
    EXPECT_EQ(first.clnId, "c1");
    // A collection share leaves the image id empty, while the image share below carries both ids.
    EXPECT_EQ(first.imgId, std::nullopt);
    const auto& second = std::get<TrackerService::Share>(events[1]);
    EXPECT_EQ(second.item, TrackerService::Item::image);
    EXPECT_EQ(second.source, TrackerService::Source::rollScreen);
    EXPECT_EQ(second.url, QUrl(share + "/blue-hour/dune"));
    EXPECT_EQ(second.destination, "Copy Link");
    EXPECT_EQ(second.clnId, "c1");
    // The event names the image by its id, i9, although the link of the same share ends in "dune".
    EXPECT_EQ(second.imgId, QStringLiteral("i9"));
}

// No method is overridden, because the test looks only at the delegate's address and its reference
// count.
struct ServiceDelegate : kit::SharingServiceDelegate {};

TEST_F(Sharing, ANamedDelegateIsHandedOutForItsPickerUntilTheChoice)
{
    SharingSource source(Content::cln({"c1", std::nullopt}), TrackerService::Source::collectionScreen, tracker);
    auto delegate = std::make_shared<ServiceDelegate>();
    auto withDelegate = source.sharingPicker(delegate);
    auto without = source.sharingPicker();
    auto email = kit::SharingService::named(kit::SharingService::Name::ComposeEmail);
    EXPECT_EQ(source.delegateForSharingService(*withDelegate, *email), delegate.get());
    EXPECT_EQ(source.delegateForSharingService(*without, *email), nullptr);

    // A dismissal ends the delegate's use just as a real choice does.
    source.didChooseSharingService(*withDelegate, nullptr);
    // Still there for the rest of the turn in which the choice is performed.
    EXPECT_EQ(source.delegateForSharingService(*withDelegate, *email), delegate.get());
    // The source lets go of the delegate in work queued for the event loop, so the loop has to run
    // before the lookup gives null.
    QCoreApplication::processEvents();
    EXPECT_EQ(source.delegateForSharingService(*withDelegate, *email), nullptr);
    // Only the test's own reference is left. A higher count would mean that the source still holds
    // the delegate.
    EXPECT_EQ(delegate.use_count(), 1);

    // A picker destroyed with no choice made gives up its delegate at once, with no turn of the
    // event loop.
    auto dropped = source.sharingPicker(delegate);
    dropped.reset();
    EXPECT_EQ(delegate.use_count(), 1);
}

TEST_F(Sharing, TheShareButtonOpensThePickerBelowItAndAMenuChoiceIsReported)
{
    kit::Window window(QRect(200, 200, 400, 300));
    auto* button = new QPushButton(QStringLiteral("Share"), window.contentView());
    button->setGeometry(150, 60, 60, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SharingSource source(Content::img({"i9", std::nullopt}, {"c1", std::nullopt}), TrackerService::Source::preview, tracker);

    kit::SharingServicePicker* picker = source.showPicker(button);
    ASSERT_TRUE(picker->isShown());
    QMenu* menu = picker->menu().qMenu();
    // Both sides are screen coordinates. The menu may start at the button's lower edge or further
    // down, but must not cover it.
    EXPECT_GE(menu->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
    QStringList titles;
    for (int i = 0; i < picker->menu().numberOfItems(); ++i)
        titles << picker->menu().itemAt(i)->title();
    EXPECT_EQ(titles, (QStringList{"Copy Link", "Email", "Open in Browser"}));

    // Index 2 is "Open in Browser" in the list just checked. The click goes to the middle of that
    // entry's rectangle in the menu.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picker->menu().itemAt(2)->qAction()).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(tracker->events().size(), 1u);
    EXPECT_EQ(std::get<TrackerService::Share>(tracker->events()[0]).destination, "Open in Browser");
    EXPECT_EQ(opener->opened, QList<QUrl>{source.link()});

    // A second press replaces the button's picker; closing it reports nothing.
    QPointer<kit::SharingServicePicker> first(picker);
    picker = source.showPicker(button);
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.isNull());
    picker->close();
    QCoreApplication::processEvents();
    // Still the one event from the click above.
    EXPECT_EQ(tracker->events().size(), 1u);
}

TEST_F(Sharing, OpenInBrowserWithNoBrowserSaysThePageCouldNotBeOpened)
{
    opener->refuses = true;
    kit::Window window(QRect(200, 200, 400, 300));
    window.setContentView(new QWidget);
    auto* button = new QPushButton(QStringLiteral("Share"), window.contentView());
    button->setGeometry(150, 60, 60, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SharingSource source(Content::cln({"c1", QStringLiteral("blue-hour")}), TrackerService::Source::libraryScreen, tracker);

    kit::SharingServicePicker* picker = source.showPicker(button);
    QMenu* menu = picker->menu().qMenu();
    ASSERT_EQ(picker->menu().itemAt(2)->title(), QStringLiteral("Open in Browser"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picker->menu().itemAt(2)->qAction()).center());
    QCoreApplication::processEvents();

    // The fake records an address even when it refuses it, so the attempt can be checked as well
    // as the failure.
    EXPECT_EQ(opener->opened, QList<QUrl>{source.link()});
    // The box is looked up by object name among the window's descendants, so it has to be parented
    // there and keep that name.
    const auto* message = window.findChild<QMessageBox*>(QStringLiteral("sharingFailure"));
    ASSERT_NE(message, nullptr) << "the failure is said in the window";
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("The page could not be opened."));
    EXPECT_TRUE(message->informativeText().contains(source.link().toString())) << message->informativeText().toStdString();
    EXPECT_EQ(tracker->events().size(), 1u) << "the choice is still reported";
}

} // namespace
