/*
 * Checks what happens after a fatal end of the program and what the feedback dialog does with a
 * message. The crash tests let a forked child die by a signal, then act as the next start in the
 * parent, which finds the marker file the child left in the same temporary folders. The dialog
 * tests put a fake URL opener into the shared workspace, find the dialog's widgets by object name,
 * click them and read the mail link that reached the fake. The workspace and the standard defaults
 * outlive a test, so the dialog tests put back what they replace there.
 */
#include "Mivakit/Mivakit.h"

#include "foundation/DefaultsStore.h"
#include "foundation/Fatal.h"
#include "kit/Pasteboard.h"
#include "kit/Window.h"
#include "kit/Workspace.h"
#include "support/FakeUrlOpener.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

// Keeps a copy of each issue it is handed, so a test can count the offers and read their fields
// after the setup call has returned.
class RecordingIssuesDelegate final : public QDIssuesControllerDelegate {
public:
    bool controller(QDIssuesController&, const QDIssue& shouldReportIssue) override
    {
        issues.push_back(shouldReportIssue);
        return true;
    }
    std::vector<QDIssue> issues;
};

// The marker is left by a child process that dies; the test's own process reads it.
class IssueReporterTest : public ::testing::Test {
protected:
    // In the fast style the child is a plain fork that goes on from the EXPECT_EXIT line with the
    // fixture already built, so it writes its marker into this test's folders. The threadsafe
    // style runs the test program again, and the child would build a fixture of its own.
    IssueReporterTest() { GTEST_FLAG_SET(death_test_style, "fast"); }
    ~IssueReporterTest() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    TemporaryXdgDirs dirs;
    RecordingIssuesDelegate delegate;
};

TEST_F(IssueReporterTest, AFatalEndLeavesAMarkerOfferedOnceAtTheNextStart)
{
    struct Row {
        const char* name;
        int signal;
        std::function<void()> die;
    };
    const std::vector<Row> rows{
        {"fatal()", SIGABRT, [] { velora::fatal(QStringLiteral("Must override")); }},
        {"a bad access", SIGSEGV, [] { std::raise(SIGSEGV); }},
    };
    for (const Row& row : rows) {
        // Rounded down so that a marker date kept in whole seconds still passes the comparison
        // below. Started at 100.7, the row compares with 100, and a stored 100 is not taken for an
        // earlier crash.
        const Date before = Date::fromSeconds(std::floor(Date::now().secondsSinceEpoch()));
        // The statement runs in the child alone, so the parent's delegate and memory stay
        // untouched and the marker file is all that comes back. The child must end by the signal
        // itself, as an ordinary exit code does not match, and the empty pattern accepts whatever
        // it prints.
        EXPECT_EXIT(
            {
                Mivakit::setupIssuesController(nullptr, true);
                row.die();
            },
            ::testing::KilledBySignal(row.signal), "")
            << row.name;
        ASSERT_TRUE(QFile::exists(QDIssuesController::markerPath())) << row.name;

        // The parent now plays the next start. The issue has to arrive before this call returns,
        // and the marker has to be gone by then too.
        Mivakit::setupIssuesController(&delegate, false);
        ASSERT_EQ(delegate.issues.size(), 1u) << row.name;
        EXPECT_EQ(delegate.issues.front().signal, row.signal) << row.name;
        EXPECT_GE(delegate.issues.front().date, before) << row.name;
        EXPECT_FALSE(QFile::exists(QDIssuesController::markerPath())) << row.name;

        // With the marker used up, a further start adds nothing and the count stays at 1.
        Mivakit::setupIssuesController(&delegate, false);
        EXPECT_EQ(delegate.issues.size(), 1u) << row.name << ": offered once";
        // The delegate is shared by the rows, so it is emptied for the next row to count from
        // zero.
        delegate.issues.clear();
    }
}

TEST_F(IssueReporterTest, AnOrdinaryStartOffersNothing)
{
    Mivakit::setupIssuesController(&delegate, false);
    EXPECT_TRUE(delegate.issues.empty());
}

// Owns the window that the dialog gets as its parent widget and notes the mode of each request. Qt
// destroys child widgets with their parent, so this object has to outlive every use of the dialog.
class ParentWindow final : public QDFeedbackControllerDelegate {
public:
    QWidget* feedbackController(QDFeedbackController&, QDFeedbackMode parentWindowForFeedbackMode) override
    {
        modes.push_back(parentWindowForFeedbackMode);
        return &window;
    }
    kit::Window window{QRect(0, 0, 300, 200)};
    std::vector<QDFeedbackMode> modes;
};

TEST(FeedbackDialog, SendOpensAMailToTheConfiguredAddressWithTheMessage)
{
    TemporaryXdgDirs dirs;
    const auto opener = std::make_shared<FakeUrlOpener>();
    // The returned opener is kept because the workspace is shared by the whole process; it goes
    // back in at the end.
    const auto previous = kit::Workspace::shared().setUrlOpener(opener);
    DefaultsStore::standard()->setObject(QDFeedbackController::addressKey, QStringLiteral("team@velora.example"));
    ParentWindow parent;
    parent.window.show();

    Mivakit::showFeedbackDialog(&parent, QDFeedbackMode::feedback);
    QDialog* dialog = QDFeedbackController::shared().dialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), &parent.window);
    EXPECT_EQ(parent.modes, std::vector<QDFeedbackMode>{QDFeedbackMode::feedback});
    // Each special character here means something in a link. Left unescaped, the & would end the
    // body, the # would start a fragment and the % would start an escape.
    const QString message = QStringLiteral("Lovely & calm?\nbcc=someone@else #1 100%");
    auto* box = dialog->findChild<QPlainTextEdit*>(QStringLiteral("feedbackMessage"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), QStringLiteral("Your feedback"));
    box->setPlainText(message);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("feedbackSend")), Qt::LeftButton);

    // Asserted, not just expected, because first() on an empty list is not allowed.
    ASSERT_EQ(opener->opened.size(), 1);
    const QUrl link = opener->opened.first();
    EXPECT_EQ(link.scheme(), "mailto");
    EXPECT_EQ(link.path(), "team@velora.example");
    const QUrlQuery query(link);
    // The query is split at its separators first and decoded afterwards, so an equal text shows
    // that the whole message travelled as one body item.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), message);
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("bcc")));
    EXPECT_FALSE(dialog->isVisible());

    DefaultsStore::standard()->removeObject(QDFeedbackController::addressKey);
    kit::Workspace::shared().setUrlOpener(previous);
}

// A desktop with no mail program: the dialog stays with the message, says so, and offers the
// address and the message to copy; once a mail program answers, Send closes it as usual.
TEST(FeedbackDialog, WithNoMailProgramSendKeepsTheMessageAndOffersItToCopy)
{
    TemporaryXdgDirs dirs;
    const auto opener = std::make_shared<FakeUrlOpener>();
    // The fake notes the link even when it refuses it, which is why the counts below are 1 after
    // the failed attempt and 2 after the next one.
    opener->refuses = true;
    const auto previous = kit::Workspace::shared().setUrlOpener(opener);
    ParentWindow parent;
    parent.window.show();
    // Carries out deletions still queued by deleteLater, which would otherwise wait for an event
    // loop, before the dialog is asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Mivakit::showFeedbackDialog(&parent, QDFeedbackMode::feedback);
    QDialog* dialog = QDFeedbackController::shared().dialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("feedbackMessage"));
    const QString message = QStringLiteral("Lovely & calm.\nThe second line.");
    text->setPlainText(message);
    const auto* failure = dialog->findChild<QLabel*>(QStringLiteral("feedbackFailure"));
    auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("feedbackCopy"));
    ASSERT_TRUE(failure && copy);
    EXPECT_FALSE(failure->isVisible()) << "nothing failed yet";
    EXPECT_FALSE(copy->isVisible()) << "nothing failed yet";
    auto* send = dialog->findChild<QPushButton*>(QStringLiteral("feedbackSend"));
    QTest::mouseClick(send, Qt::LeftButton);

    EXPECT_EQ(opener->opened.size(), 1);
    ASSERT_TRUE(dialog->isVisible()) << "the dialog closed as if the message had gone";
    EXPECT_EQ(text->toPlainText(), message);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(failure->text().startsWith(QStringLiteral("No mail program could be opened."))) << failure->text().toStdString();
    // No address is stored in this test, so the failure text has to name the default one.
    EXPECT_TRUE(failure->text().contains(QDFeedbackController::defaultAddress));
    EXPECT_TRUE(copy->isVisible());
    // Emptied first, so that the text found afterwards can come from nothing but the Copy button.
    kit::Pasteboard::general().clearContents();
    QTest::mouseClick(copy, Qt::LeftButton);
    // The copy is plain text, not the escaped link: the two header lines, an empty line, then the
    // message with its own line break intact.
    EXPECT_EQ(kit::Pasteboard::general().string(),
              "To: " + QDFeedbackController::defaultAddress + "\nSubject: Velora feedback\n\n" + message);
    EXPECT_TRUE(dialog->isVisible());

    // The same dialog, with the text it kept, is sent again; the user has nothing to type twice.
    opener->refuses = false;
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(opener->opened.size(), 2);
    EXPECT_FALSE(dialog->isVisible());

    kit::Workspace::shared().setUrlOpener(previous);
}

TEST(FeedbackDialog, TheAddressStaysOneAddress)
{
    // A bare question mark in a mailto link starts the header fields, so the cc part would become
    // a second recipient. Escaped, it stays in the path, and path() decodes it back to the full
    // text.
    const QUrl link = QDFeedbackController::mailLink(QStringLiteral("a@velora.example?cc=b@else.example"), QStringLiteral("hi"));
    EXPECT_EQ(link.path(), "a@velora.example?cc=b@else.example");
    EXPECT_FALSE(QUrlQuery(link).hasQueryItem(QStringLiteral("cc")));
}

} // namespace
} // namespace velora::test
