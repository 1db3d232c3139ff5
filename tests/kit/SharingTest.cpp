/*
 * Checks what the program hands to the desktop: the pasteboard, opened links and the sharing menu.
 * The Links fixture replaces the shared workspace's opener and the console sink, so links end up
 * in a list and messages can be compared. The picker tests open a real menu in a window and click
 * its entries; a choice runs its service, and for the mail and browser entries the link then
 * reaches the fake opener. With a delegate, the order in which choice and action are reported is
 * checked too.
 */
#include "kit/Menu.h"
#include "kit/MenuItem.h"
#include "kit/Pasteboard.h"
#include "kit/SharingService.h"
#include "kit/SharingServicePicker.h"
#include "kit/Window.h"
#include "kit/Workspace.h"
#include "foundation/Console.h"
#include "support/FakeUrlOpener.h"
#include "Printers.h"

#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

// Puts a fake opener in place and captures console lines for the length of a test.
struct Links : ::testing::Test {
    // The order of these members matters: the opener is used to set up the next one, and the lines
    // must exist before the sink that writes to them.
    std::shared_ptr<test::FakeUrlOpener> opener = std::make_shared<test::FakeUrlOpener>();
    std::shared_ptr<UrlOpener> previous = Workspace::shared().setUrlOpener(opener);
    QStringList lines;
    ConsoleSink previousSink = setConsoleSink([this](const QString& line) { lines << line; });

    ~Links() override
    {
        // Both settings outlive the test, and the sink points into this object, so they are put
        // back before the members go.
        Workspace::shared().setUrlOpener(previous);
        setConsoleSink(previousSink);
    }
};

TEST(Pasteboard, AUrlGoesOutAsUriListAndText)
{
    Pasteboard& board = Pasteboard::general();
    const QUrl link(QStringLiteral("https://velora.example/p?id=1&x=2"));
    // The clipboard may hold something from before, so it is emptied first.
    board.clearContents();
    EXPECT_TRUE(board.string().isEmpty());
    // One write must serve both readers: those that ask for links and those that ask for text.
    ASSERT_TRUE(board.writeObjects({QVariant(link)}));
    EXPECT_EQ(board.urls(), QList<QUrl>{link});
    EXPECT_EQ(board.string(), link.toString());

    // Written without clearing first: a new write must replace the old contents, so the link is
    // gone.
    ASSERT_TRUE(board.writeObjects({QVariant(QStringLiteral("just text"))}));
    EXPECT_EQ(board.string(), QStringLiteral("just text"));
    EXPECT_TRUE(board.urls().isEmpty());
    // A number is neither link nor text. The write fails and leaves what was on the board.
    EXPECT_FALSE(board.writeObjects({QVariant(42)}));
    EXPECT_EQ(board.string(), QStringLiteral("just text"));
}

TEST_F(Links, OnlyWebAndMailLinksAreOpened)
{
    const QStringList allowed{"https://velora.example/a", "http://velora.example", "mailto:team@velora.example"};
    // A good scheme is not enough: "http:no-host" is refused as well. The last two have no scheme
    // at all.
    const QStringList refused{"file:///etc/passwd", "javascript:alert(1)", "ftp://velora.example", "http:no-host",
                              "velora://open", "relative/path", ""};
    for (const QString& link : allowed)
        EXPECT_TRUE(Workspace::shared().open(QUrl(link))) << link.toStdString();
    for (const QString& link : refused)
        EXPECT_FALSE(Workspace::shared().open(QUrl(link))) << link.toStdString();
    EXPECT_EQ(opener->opened.size(), allowed.size());
    // A refusal writes one line and an opened link none. The line names the scheme.
    EXPECT_EQ(lines.size(), refused.size());
    EXPECT_EQ(lines.first(), QStringLiteral("Refused to open a link of scheme \"file\""));
}

TEST_F(Links, TheEmailServiceWritesSubjectAndItemsIntoOneMail)
{
    auto email = SharingService::named(SharingService::Name::ComposeEmail);
    ASSERT_TRUE(email);
    EXPECT_EQ(email->title(), QStringLiteral("Email"));
    EXPECT_FALSE(email->image().isNull());
    // Left as it is in the mail link, the & would cut the subject short and the rest would become
    // a cc field.
    email->setSubject(QStringLiteral("Look & see&cc=someone@else"));
    const QUrl link(QStringLiteral("https://velora.example/p?id=1&x=2"));
    email->perform({QVariant(link)});

    ASSERT_EQ(opener->opened.size(), 1);
    const QUrl mail = opener->opened.first();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    const QUrlQuery query(mail);
    // The query is split at its & signs before anything is decoded, so the subject is whole only
    // if its own signs were encoded. The same goes for the link in the body.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), QStringLiteral("Look & see&cc=someone@else"));
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), link.toString());
    EXPECT_FALSE(query.hasQueryItem("cc"));
}

// Writes what it hears into one list, in the order it comes, so that the tests can compare the
// sequence of calls.
struct PickerDelegate : SharingServicePickerDelegate {
    QStringList calls;
    std::shared_ptr<SharingService> copy;

    QList<std::shared_ptr<SharingService>> sharingServicesForItems(SharingServicePicker&, const QList<QVariant>& items,
                                                                   QList<std::shared_ptr<SharingService>> proposed) override
    {
        calls << QStringLiteral("services for %1 items").arg(items.size());
        // Added at the end, so the built-in services keep places 0 and 1 and the new one is entry
        // 2.
        return proposed << copy;
    }
    void didChooseSharingService(SharingServicePicker&, SharingService* service) override
    {
        // A null service means that the menu closed without a choice.
        calls << (service ? "chose " + service->title() : QStringLiteral("dismissed"));
    }
};

TEST_F(Links, APickerOffersTheServicesAndTellsTheChoiceOrTheDismissal)
{
    Window window(QRect(200, 300, 300, 250));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PickerDelegate delegate;
    // The action writes to the delegate's own list, which shows whether it ran before or after the
    // choice was told.
    delegate.copy = std::make_shared<SharingService>(QStringLiteral("Copy Link"), QIcon(), QIcon(),
                                                     [&delegate] { delegate.calls << "copied"; });
    // Declared after the delegate, so the picker goes first and does not outlive the object it
    // points to.
    SharingServicePicker picker({QVariant(QUrl(QStringLiteral("https://velora.example/p")))});
    picker.setDelegate(&delegate);

    const QRect button(100, 150, 40, 20);
    // MinY asks for the upper edge of the button, so the menu's bottom must not come below the
    // button's top.
    picker.show(button, window.contentView(), RectEdge::MinY);
    ASSERT_TRUE(picker.isShown());
    QMenu* menu = picker.menu().qMenu();
    ASSERT_EQ(picker.menu().numberOfItems(), 3);
    EXPECT_EQ(picker.menu().itemAt(0)->title(), QStringLiteral("Email"));
    EXPECT_EQ(picker.menu().itemAt(1)->title(), QStringLiteral("Open in Browser"));
    // Above the button.
    EXPECT_LE(menu->geometry().bottom(), window.contentView()->mapToGlobal(button.topLeft()).y());

    MenuItem* copy = picker.menu().itemAt(2);
    // actionGeometry is in the menu's own coordinates, which is what mouseClick expects.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy->qAction()).center());
    // Lets the work queued by the click run before the calls are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.calls, (QStringList{"services for 1 items", "chose Copy Link", "copied"}));

    delegate.calls.clear();
    picker.show(button, window.contentView(), RectEdge::MinY);
    // Closed without a click: the dismissal must be told once, with no service and no action.
    picker.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.calls, (QStringList{"services for 1 items", "dismissed"}));
    EXPECT_TRUE(opener->opened.isEmpty());
}

// A desktop with no program for the link: the window the menu was opened from says what could
// not be done; with one, nothing is said.
TEST_F(Links, AServiceThatCannotOpenItsLinkSaysSoInTheWindow)
{
    Window window(QRect(200, 300, 300, 250));
    window.setContentView(new QWidget);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Which entry is clicked, whether the opener turns the link down, and the message expected in
    // that case.
    struct Case {
        int item;
        bool refuses;
        QString said;
    };
    const Case cases[] = {
        {0, true, QStringLiteral("No mail program could be opened.")},
        {1, true, QStringLiteral("The page could not be opened.")},
        {0, false, {}},
        {1, false, {}},
    };
    for (const Case& c : cases) {
        // The cases share the lines below, so a failure needs these values to tell which one it
        // was.
        SCOPED_TRACE(c.item);
        SCOPED_TRACE(c.refuses);
        opener->refuses = c.refuses;
        SharingServicePicker picker({QVariant(QUrl(QStringLiteral("https://velora.example/p")))});
        picker.show(QRect(100, 150, 40, 20), window.contentView(), RectEdge::MinY);
        QMenu* menu = picker.menu().qMenu();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picker.menu().itemAt(c.item)->qAction()).center());
        QCoreApplication::processEvents();
        auto* message = window.findChild<QMessageBox*>(QStringLiteral("sharingFailure"));
        // The message must be there when the opener refuses and must stay away when it does not.
        EXPECT_EQ(message && message->isVisible(), c.refuses);
        if (message && c.refuses) {
            EXPECT_EQ(message->text(), c.said);
        }
        // Removed so that the next round does not find this round's message. Deleting null does
        // nothing.
        delete message;
    }
    // The fake opener notes refused links too, so the four cases give four entries.
    EXPECT_EQ(opener->opened.size(), 4) << "each link was handed to the desktop";
}

} // namespace
