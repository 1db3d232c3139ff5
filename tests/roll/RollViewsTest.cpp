/*
 * Drives the roll header, settings and intro widgets on their own, without a real player. Values
 * go in through the widgets' own inputs or through the fixture's subjects, and labels, colours and
 * recorded writes are read back. Time in the fixture moves only when a test calls advanceBy, so
 * the tests advance the scheduler between pushing a value and checking what came of it. The
 * settings tests share a small harness that joins fixture, model and controller and imitates a
 * drag of the slider.
 */
#include "RollFixture.h"

#include "UI/FlatButton.h"
#include "support/ChildProcess.h"
#include "kit/Button.h"
#include "kit/Image.h"
#include "kit/Notifications.h"
#include "kit/Slider.h"
#include "kit/TextField.h"
#include "screens/roll/RollButtonColors.h"
#include "screens/roll/RollCollectionViewMainContentHeader.h"
#include "screens/roll/RollCollectionViewTopContentHeader.h"
#include "screens/roll/RollCollectionViewHeader.h"
#include "screens/roll/RollIntroView.h"
#include "screens/roll/RollSectionIntroView.h"
#include "screens/roll/RollViewControllerSettings.h"
#include "screens/roll/RollViewModelSettingsImpl.h"

#include <QAccessible>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;
using test::RollFixture;

namespace {

// Only the title varies between tests; the other arguments are neutral fillers, so a check on the
// header can depend on the text alone.
ComponentModel titled(const QString& title)
{
    return ComponentModel(title, std::nullopt, QString(), QColor(Qt::white), std::nullopt, nullptr);
}

// QLabel draws its plain text with the WindowText role, so the palette tells the colour without
// rendering the widget.
QColor textColor(const QLabel& label)
{
    return label.palette().color(QPalette::WindowText);
}

// Member order matters: the model is built from the fixture's services and the controller from the
// model. Destruction runs the other way, so the fixture goes last.
struct Settings {
    RollFixture f;
    std::shared_ptr<RollViewModelSettingsImpl> model = std::make_shared<RollViewModelSettingsImpl>(f.services());
    std::shared_ptr<RollViewControllerSettings> controller = std::make_shared<RollViewControllerSettings>(model);
    Settings()
    {
        // The view is requested before time moves, so work it puts on the scheduler can run in the
        // millisecond that follows and a test starts from a settled state.
        controller->view();
        f.scheduler->advanceBy(1ms);
    }
    // What a user's drag that ends at `value` reports.
    void drag(double value)
    {
        // The edit signal is emitted by hand because the value is set from code here. It carries
        // the value read back from the slider, not the argument, so it agrees with what the slider
        // really holds.
        controller->slider()->setDoubleValue(value);
        emit controller->slider()->valueEdited(controller->slider()->doubleValue());
    }
    // at() throws on a missing write instead of reading past the end; the tests still assert the
    // size first for a clearer failure.
    double written(std::size_t i) const { return f.player->intervalWrites->at(i); }
    // Takes a zero-based position in allCases, not a slider value. The tests pair slider value 7
    // with index 6 and 3.5 with index 3, which puts neighbouring marks 7/6 apart.
    static double seconds(int index) { return RotateInterval::allCases()[std::size_t(index)].rawValue(); }
};

} // namespace

TEST(RollHeaderViews, PlayStateImageAndRemainingTime)
{
    RollFixture f;
    RollCollectionViewHeader header;
    // QIcon has no equality operator, so both icons are rendered at the same size and compared as
    // images.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
    // Playing pairs with the Pause picture. The first state returns at the end, so the change is
    // checked in both directions.
    const struct {
        bool playing;
        const char* image;
    } cases[] = {{true, "Pause"}, {false, "Play"}, {true, "Pause"}};
    for (const auto& c : cases) {
        header.isQueuePlayingIn().onNext(c.playing);
        f.scheduler->advanceBy(1ms);
        EXPECT_EQ(picture(header.actionButton()->image()), picture(kit::imageNamed(QLatin1String(c.image)))) << c.image;
        // isHidden() tells whether the container itself was hidden. isVisible() would be false
        // throughout, because the header is not shown in this test.
        EXPECT_EQ(header.remainingTimeContainer()->isHidden(), !c.playing);
    }
}

// What happens while a program ends can't be observed from inside it, so a separate probe program
// runs and its way of exiting is the result.
TEST(RollHeaderViews, APlayStateArrivingFromThePlayersQueueAsTheProgramEndsGoesByQuietly)
{
    test::ChildProcess probe;
    // Forwarding sends the probe's own output to the test's output, where its messages can explain
    // a failure.
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    probe.start(QStringLiteral(ROLL_HEADER_PROBE), {});
    // Waits up to 20 seconds of real time. A probe that doesn't finish ends the test here, since
    // its exit status would mean nothing.
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "the image was made off the main thread";
    EXPECT_EQ(probe.exitCode(), 0);
}

TEST(RollHeaderViews, ReuseEmptiesTheTitleAndRestoresTheColours)
{
    RollFixture f;
    RollCollectionViewHeader header;
    header.componentModel().onNext(titled(QStringLiteral("<b>Roll</b>")));
    header.settingsButtonAppearance().onNext(false);
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(header.titleLabel()->text(), QStringLiteral("<b>Roll</b>"));
    // text() returns the markup unchanged whatever the format, so the format needs its own check:
    // only PlainText makes the label show the tags literally.
    EXPECT_EQ(header.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(header.settingsButton()->backgroundColor(), rollColors::accent);
    EXPECT_EQ(header.settingsButton()->imageColor(), QColor(Qt::white));

    // The appearance was set to filled above, so the reset has something to undo. Its results are
    // checked without advancing the scheduler, so it has to act at once.
    header.prepareForReuse();
    EXPECT_TRUE(header.titleLabel()->text().isEmpty());
    EXPECT_EQ(textColor(*header.titleLabel()), rollColors::text);
    for (FlatButton* button : {header.actionButton(), header.settingsButton()}) {
        EXPECT_EQ(button->backgroundColor(), QColor(Qt::transparent));
        EXPECT_EQ(button->highlightedBackgroundColor(), rollColors::accent);
        EXPECT_EQ(button->imageColor(), rollColors::text);
        EXPECT_EQ(button->highlightedImageColor(), QColor(Qt::white));
    }
    EXPECT_EQ(header.nextButton()->titleColor(), rollColors::text);
    EXPECT_EQ(header.nextButton()->highlightedTitleColor(), QColor(Qt::white));
}

TEST(RollHeaderViews, AppearanceFlatThenFilled)
{
    RollFixture f;
    RollCollectionViewMainContentHeader header;
    // The filled look (false) comes first and the flat one (true) last, which leaves the button
    // flat when the model arrives below. In both looks the highlighted colours equal the normal
    // ones.
    const struct {
        bool flat;
        QColor fill;
        QColor image;
    } cases[] = {{false, rollColors::accent, Qt::white}, {true, Qt::transparent, rollColors::flat}};
    for (const auto& c : cases) {
        header.shuffleButtonAppearance().onNext(c.flat);
        f.scheduler->advanceBy(1ms);
        EXPECT_EQ(header.shuffleButton()->backgroundColor(), c.fill);
        EXPECT_EQ(header.shuffleButton()->highlightedBackgroundColor(), c.fill);
        EXPECT_EQ(header.shuffleButton()->imageColor(), c.image);
        EXPECT_EQ(header.shuffleButton()->highlightedImageColor(), c.image);
    }
    header.componentModel().onNext(titled(QStringLiteral("Up Next")));
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(header.titleLabel()->text(), QStringLiteral("Up Next"));
    EXPECT_EQ(header.shuffleButton()->backgroundColor(), QColor(Qt::transparent)) << "a model re-applies the colours";
    // The image colour is the telling check: it was rollColors::flat after the loop, whereas the
    // background was already transparent.
    EXPECT_EQ(header.shuffleButton()->imageColor(), rollColors::text);
}

TEST(RollHeaderViews, AnyWindowsResizeReportsTheSettingsButton)
{
    RollFixture f;
    RollCollectionViewHeader header;
    header.resize(900, 60);
    header.show();
    std::vector<QRectF> frames;
    // Subscribed only after the header is shown, so frames reported while it was being shown are
    // not counted.
    header.settingsButtonResizedFrame().subscribe([&](const QRectF& frame) { frames.push_back(frame); }).disposed(f.bag);
    QWidget other;
    // The notification names an unrelated widget, so the header must not filter by sender. Nothing
    // is advanced before the count is read, so the frame has to arrive during the post.
    kit::postNotification(kit::notification::windowDidResize, &other);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], header.settingsButtonFrame());
    EXPECT_GT(frames[0].x(), 0) << "the button sits after the times";
}

TEST(RollSettingsView, SliderWritesTheIntervalItRestsOnOnceItSettles)
{
    Settings s;
    s.drag(7);
    s.f.scheduler->advanceBy(150ms);
    // The write must still be absent 150 ms after the drag and present at 250 ms, so the settling
    // delay may lie anywhere between the two.
    EXPECT_TRUE(s.f.player->intervalWrites->empty());
    s.f.scheduler->advanceBy(100ms);
    ASSERT_EQ(s.f.player->intervalWrites->size(), 1u);
    EXPECT_EQ(s.written(0), Settings::seconds(6));

    // 7/6 is the mark of index 1. Only 100 ms pass before the next drag, so this value is replaced
    // before it settles and just index 3 is written.
    s.drag(7.0 / 6);
    s.f.scheduler->advanceBy(100ms);
    s.drag(3.5);
    s.f.scheduler->advanceBy(300ms);
    ASSERT_EQ(s.f.player->intervalWrites->size(), 2u) << "quick moves write the last";
    EXPECT_EQ(s.written(1), Settings::seconds(3));

    s.drag(3.5);
    s.f.scheduler->advanceBy(300ms);
    EXPECT_EQ(s.f.player->intervalWrites->size(), 2u) << "the same interval again writes nothing";

    // In steps of 7/6 the neighbours of 6.5 are about 5.83 (index 5) and 7 (index 6). The
    // distances are about 0.67 and 0.5, so index 6 wins.
    s.drag(6.5);
    s.f.scheduler->advanceBy(300ms);
    ASSERT_EQ(s.f.player->intervalWrites->size(), 3u);
    EXPECT_EQ(s.written(2), Settings::seconds(6)) << "between two marks the slider rests on the nearer";
}

TEST(RollSettingsView, TheIntervalFromThePlayerMovesTheSliderAndWritesNothing)
{
    Settings s;
    s.f.player->intervalSubject.onNext(Settings::seconds(3));
    // A full second is well past the settling delay, so a write echoed back to the player would
    // have shown up by now. Index 3 lands on 3 * 7/6 = 3.5.
    s.f.scheduler->advanceBy(1s);
    EXPECT_DOUBLE_EQ(s.controller->slider()->doubleValue(), 3.5);
    EXPECT_TRUE(s.f.player->intervalWrites->empty());
}

TEST(RollSettingsView, TheSliderIsReadByTheNameItsLabelShows)
{
    Settings s;
    // The interface belongs to Qt's accessibility cache, so the test must not delete it.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(s.controller->slider());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Slider);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Change pictures every"));
}

TEST(RollSettingsView, RadioTagsAndTheForcedMode)
{
    Settings s;
    s.controller->selectRotateMode(1);
    s.controller->selectRotateMode(3);
    QTest::mouseClick(s.controller->oneAtTimeRadioButton(), Qt::LeftButton);
    // Three selections must leave exactly two writes; comparing whole vectors checks both their
    // number and their order.
    EXPECT_EQ(*s.f.player->rotateModeWrites, (std::vector<RotateMode>{RotateMode::fewAtTime(), RotateMode::oneAtTime()}));

    // A forced mode wraps an ordinary one: the radio button of the wrapped mode is on, but all
    // three are disabled. The plain mode sent afterwards has to enable them again.
    s.f.player->rotateModeSubject.onNext(RotateMode::forced(RotateMode::oneAtTime()));
    s.f.scheduler->advanceBy(1ms);
    EXPECT_EQ(s.controller->oneAtTimeRadioButton()->state(), kit::Button::on);
    for (kit::Button* radio : {s.controller->sameRadioButton(), s.controller->oneAtTimeRadioButton(), s.controller->fewAtTimeRadioButton()})
        EXPECT_FALSE(radio->isEnabled());
    s.f.player->rotateModeSubject.onNext(RotateMode::same());
    s.f.scheduler->advanceBy(1ms);
    EXPECT_EQ(s.controller->sameRadioButton()->state(), kit::Button::on);
    EXPECT_EQ(s.controller->oneAtTimeRadioButton()->state(), kit::Button::off);
    EXPECT_TRUE(s.controller->fewAtTimeRadioButton()->isEnabled());
}

TEST(RollSettingsView, TheCheckBoxWritesOnlyWhatTheUserDid)
{
    Settings s;
    std::vector<bool> stored;
    s.f.preferences->allDesktops.asObservable().subscribe([&](bool on) { stored.push_back(on); }).disposed(s.f.bag);
    s.f.preferences->allDesktops.onNext(true);
    s.f.scheduler->advanceBy(1ms);
    kit::Button* box = s.controller->supportAllDesktopsCheckbox();
    EXPECT_EQ(box->state(), kit::Button::on);
    // The recorder also sees the value pushed by the test itself, so the click is measured against
    // this count and not against zero.
    const auto before = stored.size();
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(stored.size(), before + 1);
    EXPECT_FALSE(stored.back());

    box->setAllowsMixedState(true);
    // With mixed allowed, a click from off leads to mixed rather than on, a state that a plain
    // bool can't express.
    box->setState(kit::Button::off);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->state(), kit::Button::mixed);
    EXPECT_FALSE(stored.back()) << "mixed writes false";
}

TEST(RollIntroViews, OnlyAWellFormedNameOfAnExistingTextLoads)
{
    RollIntroView intro;
    RollSectionIntroView section;
    intro.descriptionLabel()->setStringValue(QStringLiteral("before"));
    // Each name breaks one rule: empty, no extension, an extra dot, no such text, and a path
    // leading out of the folder. The marker text must survive them all.
    for (const char* name : {"", "RollIntro", "Roll.Intro.rtfd", "Missing.rtfd", "../RollIntro.rtfd"}) {
        intro.setResourceFileName(QLatin1String(name));
        EXPECT_EQ(intro.descriptionLabel()->stringValue(), QStringLiteral("before")) << name;
    }
    intro.setResourceFileName(QStringLiteral("RollIntro.rtfd"));
    section.setResourceFileName(QStringLiteral("RollSectionIntro.rtfd"));
    EXPECT_TRUE(intro.descriptionLabel()->attributedStringValue().isStyled());
    EXPECT_TRUE(section.descriptionLabel()->attributedStringValue().isStyled());
    EXPECT_NE(intro.descriptionLabel()->stringValue(), QStringLiteral("before"));

    // Overwriting the text between two loads of the same name exposes a setter that skips
    // unchanged names.
    intro.descriptionLabel()->setStringValue(QStringLiteral("edited"));
    intro.setResourceFileName(QStringLiteral("RollIntro.rtfd"));
    EXPECT_NE(intro.descriptionLabel()->stringValue(), QStringLiteral("edited")) << "the same name reloads";

    intro.resize(500, 300);
    intro.show();
    // Lets pending events run, so that the inner view has been laid out before its geometry is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(intro.view()->geometry(), intro.rect());
}

} // namespace velora
