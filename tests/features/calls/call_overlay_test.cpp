// The call overlay over a page of the app: which views it lays over the page for the
// one-to-one call (a controller on fake media and a scripted server) and a stand-in of
// the group call, and what it does to the app below while a view shows.
#include "call_controller_fixture.h"
#include "call_ui_host.h"

#include "app/router/desktop_back_actions.h"
#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/ui/back_button_dispatcher.h"
#include "core/ui/modal_sheet.h"
#include "features/calls/call_kit/system_call_ui.h"
#include "features/calls/call_overlay_host.h"
#include "features/calls/call_providers.h"
#include "features/calls/return_bar_inset.h"
#include "features/media/desktop_file_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class CallOverlayTest : public CallControllerTest {
protected:
    CallOverlayTest() : host(hostOptions()) {
        back.addCallback([this] {
            ++pagesClosed;
            return true;
        });
        page = new QWidget;
        page->setObjectName(u"page"_s);
        field = new QLineEdit(page);
        field->setObjectName(u"pageField"_s);
        auto* column = new QVBoxLayout(page);
        column->addWidget(field);
        column->addStretch(1);
        overlay = new CallOverlayHost(back, page, &host.root());
        new DesktopBackActions(&host.root(), back);
        host.show(overlay);
    }

    CallUiHost::Options hostOptions() {
        CallUiHost::Options options;
        options.overrides = {
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
            timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
            sessionControllerProvider.overrideWith([] { return std::make_unique<SignedInSession>(); }),
            callControllerProvider.overrideWithValue(controller),
            groupCallOverlaySourceProvider.overrideWithValue(std::static_pointer_cast<GroupCallOverlaySource>(group)),
            systemCallUiProvider.overrideWithValue(std::static_pointer_cast<SystemCallUi>(systemUi)),
            accessibleNavigationProvider.overrideWith([] { return std::make_unique<FixedAccessibleNavigation>(false); }),
        };
        return options;
    }

    // The call view on screen, by its key; empty when none.
    QString view() {
        QWidget* shown = overlay->callView();
        return shown && shown->isVisible() ? shown->objectName() : QString();
    }
    void settle() {
        time->settle();
        host.settle();
    }
    void connected() {
        link(RtcIceConnectionState::connected);
        settle();
    }

    std::shared_ptr<StandInGroupCall> group = std::make_shared<StandInGroupCall>();
    BackButtonDispatcher back;
    int pagesClosed = 0;
    CallUiHost host;
    QWidget* page;
    QLineEdit* field;
    CallOverlayHost* overlay;
};

TEST_F(CallOverlayTest, AOneToOneRingDuringAGroupCallAndTheGroupViewAfterIt) {
    group->set(GroupCallPhase::inCall);
    settle();
    EXPECT_EQ(view(), u"groupCallScreen"_s);
    ring();
    settle();
    EXPECT_EQ(view(), u"incomingCall"_s);
    run(controller->decline());
    settle();
    EXPECT_EQ(view(), u"callScreen"_s) << "the ended view first";
    advance(kEndedView);
    settle();
    EXPECT_EQ(view(), u"groupCallScreen"_s);
}

TEST_F(CallOverlayTest, TheBarUnderAHiddenGroupCallGoesDuringAOneToOneCall) {
    group->set(GroupCallPhase::inCall, true);
    settle();
    EXPECT_EQ(view(), QString());
    ASSERT_NE(host.shown(u"groupCallReturnBar"_s), nullptr);
    EXPECT_EQ(host.shown(u"groupCallReturnBar"_s)->height(), 48);
    EXPECT_EQ(overlay->pages().inset(), 48);
    EXPECT_EQ(page->geometry().top(), 48) << "the page starts below the bar";

    placeCall();
    settle();
    EXPECT_EQ(view(), u"callScreen"_s);
    EXPECT_EQ(host.shown(u"groupCallReturnBar"_s), nullptr);
    EXPECT_EQ(page->geometry().top(), 0);
    run(controller->hangUp());
    advance(kEndedView);
    settle();
    EXPECT_EQ(view(), QString());
    ASSERT_TRUE(host.click(u"groupCallReturnBar"_s));
    settle();
    EXPECT_EQ(view(), u"groupCallScreen"_s) << "the bar shows the screen again";
    EXPECT_EQ(host.shown(u"groupCallReturnBar"_s), nullptr);

    // A hidden screen comes back by itself for the ended view.
    group->set(GroupCallPhase::inCall, true);
    settle();
    group->set(GroupCallPhase::ended, true);
    settle();
    EXPECT_EQ(view(), u"groupCallScreen"_s);
}

TEST_F(CallOverlayTest, WhenTheSystemShowsRingingCallsNothingShowsNorIsAnnounced) {
    systemUi->showsIncoming = false;
    ring();
    settle();
    EXPECT_EQ(view(), QString());
    EXPECT_EQ(host.window().findChild<QWidget*>(u"callAnnouncement"_s), nullptr);
    group->set(GroupCallPhase::incoming);
    run(controller->decline());
    advance(kEndedView);
    settle();
    EXPECT_EQ(view(), QString());
    EXPECT_TRUE(page->isEnabled());
}

TEST_F(CallOverlayTest, ARingingCallIsAnnouncedAsAnAlertWithItsView) {
    ring();
    settle();
    auto* announcement = overlay->callView()->findChild<QWidget*>(u"callAnnouncement"_s);
    ASSERT_NE(announcement, nullptr);
    EXPECT_TRUE(announcement->isVisible());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(announcement);
    EXPECT_EQ(node->role(), QAccessible::AlertMessage);
    EXPECT_EQ(node->text(QAccessible::Name), u"Saraa, Voice call"_s);
}

TEST_F(CallOverlayTest, OpenSheetsMenusAndDialogsCloseWhenAViewComes) {
    std::optional<QStringList> picked;
    [](std::optional<QStringList>* out) -> QCoro::Task<> {
        QtFileDialog dialog;
        *out = co_await dialog.openFiles(OpenFilesRequest{});
    }(&picked);
    settle();
    ModalSheet* sheet = ModalSheet::open(field, new QLabel(u"A sheet"_s));
    const SharedFuture<std::optional<QVariant>> sheetResult = sheet->result();
    auto* menu = new QMenu(field);
    menu->addAction(u"Mute"_s);
    menu->popup(field->mapToGlobal(QPoint(0, 0)));
    settle();
    ASSERT_EQ(QApplication::activePopupWidget(), menu);
    QDialog* fileDialog = host.window().findChild<QDialog*>();
    ASSERT_NE(fileDialog, nullptr);
    ASSERT_TRUE(fileDialog->isVisible());

    ring();
    settle();
    EXPECT_EQ(view(), u"incomingCall"_s);
    EXPECT_EQ(ModalSheet::current(field), nullptr);
    EXPECT_TRUE(sheetResult.isCompleted());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(menu->isVisible());
    ASSERT_TRUE(picked.has_value()) << "the picker ends";
    EXPECT_TRUE(picked->isEmpty()) << "with nothing chosen";
    // Nothing blocks the view's buttons.
    ASSERT_TRUE(host.click(u"callAccept"_s));
    EXPECT_EQ(controller->phase(), CallPhase::connecting);
}

TEST_F(CallOverlayTest, TheBackOfTheDesktopDoesNothingWhileAViewShows) {
    placeCall();
    settle();
    ASSERT_EQ(view(), u"callScreen"_s);
    QTest::keyClick(&host.window(), Qt::Key_Escape);
    QTest::mousePress(overlay->callView(), Qt::BackButton);
    QTest::mousePress(page, Qt::BackButton);
    settle();
    EXPECT_EQ(pagesClosed, 0);
    EXPECT_EQ(controller->phase(), CallPhase::outgoing);

    run(controller->hangUp());
    advance(kEndedView);
    settle();
    ASSERT_EQ(view(), QString());
    QTest::keyClick(&host.window(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(pagesClosed, 1) << "the pages take the back again";
}

TEST_F(CallOverlayTest, ThePagesLeaveTheFocusChainAndTheAccessibilityTree) {
    field->setFocus();
    settle();
    ASSERT_TRUE(field->hasFocus());
    const auto children = [this] {
        QList<QObject*> objects;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(overlay);
        for (int i = 0; i < node->childCount(); ++i) {
            objects << node->child(i)->object();
        }
        return objects;
    };
    EXPECT_TRUE(children().contains(&overlay->pages()));

    ring();
    settle();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(children().contains(&overlay->pages()));
    EXPECT_TRUE(children().contains(overlay->callView()));
    field->setFocus();
    for (int press = 0; press < 6; ++press) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &host.window(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), field);
    }

    run(controller->decline());
    advance(kEndedView);
    settle();
    EXPECT_TRUE(children().contains(&overlay->pages()));
    field->setFocus();
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(CallOverlayTest, TheFirstAppearanceRunsOnceFromConnectingToActive) {
    ring();
    settle();
    run(controller->answer());
    settle();
    EXPECT_EQ(view(), u"callScreen"_s);
    EXPECT_EQ(controller->phase(), CallPhase::connecting);
    // A sheet opened while the screen shows stays through the later phases.
    ModalSheet* sheet = ModalSheet::open(overlay->callView(), new QLabel(u"A sheet"_s));
    settle();
    connected();
    EXPECT_EQ(controller->phase(), CallPhase::active);
    EXPECT_EQ(ModalSheet::current(field), sheet);
    EXPECT_EQ(overlay->callView()->findChildren<QWidget*>(u"callAnnouncement"_s).size(), 0)
        << "the screen that followed the ringing view announces nothing";
    sheet->finish(std::nullopt);
}

TEST_F(CallOverlayTest, TheEndedViewStaysLongerWithAccessibleNavigation) {
    for (const bool accessible : {false, true}) {
        SCOPED_TRACE(accessible);
        host.container().read(accessibleNavigationProvider.notifier()).setState(accessible);
        settle();
        placeCall();
        settle();
        EXPECT_EQ(group->accessibleNavigation, accessible) << "copied to the group call too";
        run(controller->hangUp());
        settle();
        advance(kEndedView - 1ms);
        settle();
        EXPECT_EQ(view(), u"callScreen"_s);
        advance(1ms);
        settle();
        EXPECT_EQ(view().isEmpty(), !accessible);
        advance(kEndedViewAccessible - kEndedView);
        settle();
        EXPECT_EQ(view(), QString());
    }
}

TEST_F(CallOverlayTest, NothingShowsWhileSignedOut) {
    placeCall();
    settle();
    ASSERT_EQ(view(), u"callScreen"_s);
    host.container().read(sessionControllerProvider.notifier()).setState(SignedOut{});
    settle();
    EXPECT_EQ(view(), QString());
    EXPECT_TRUE(page->isEnabled());
}

} // namespace
} // namespace ravolin::test
