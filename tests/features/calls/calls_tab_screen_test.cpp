// The calls tab on the test backend's real history: its layout signed in and out, the
// rows and their buttons around a running call, the friends in the quick call card and
// the new-call sheet, paging, pulling to refresh and failures, and a gallery of its
// states in both themes and languages.
#include "backend_clients.h"
#include "call_controller_fixture.h"
#include "call_ui_host.h"

#include "calls/calls_area.h"
#include "chat/chat_rooms.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/ui/empty_state.h"
#include "core/net/api_error.h"
#include "core/ui/load_more_error_row.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/navigation.h"
#include "core/ui/page_header_bar.h"
#include "core/ui/person_tile.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "features/calls/call_log_rows.h"
#include "features/calls/call_providers.h"
#include "features/calls/calls_api.h"
#include "features/calls/calls_tab_screen.h"
#include "features/calls/pull_to_refresh_area.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/media/media_cache_manager.h"
#include "features/people/people_api.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// How long the gallery's first page is held at the server, so that the tab shows loading.
constexpr std::chrono::milliseconds kHeldFirstPage{3'000};

// Answers signed out at once, without asking the backend. open() installs it in place of
// SignedInSession when the look is not signed in.
class SignedOutSession final : public SessionController {
public:
    SessionState build() override { return SignedOut{}; }
};

// Sets just the id and the name. Passing nullopt gives the nameless friend whose button labels are
// checked without a name in front.
User friendNamed(qint64 id, std::optional<QString> name) {
    User user;
    user.id = id;
    user.displayName = std::move(name);
    return user;
}

// Joins two sources: the history comes over REST from the test backend, read as Ann, while the
// running call comes from the controller of the base fixture. Tests seed the backend first, then
// open() builds a window around the tab with the providers overridden, and loaded() waits for the
// first page before anything is checked.
class CallsTabTest : public CallControllerTest {
protected:
    // What one opening of the tab can vary. Tests name just the fields they change, and C++ wants
    // designated initialisers in the declared order, so moving a field here can break them.
    struct Look {
        bool signedIn = true;
        // Loaded friends; none: they never load.
        std::optional<QList<User>> friends = QList<User>();
        // Checked before friends in open(), so it takes effect although friends holds an empty
        // list by default.
        bool friendsFail = false;
        bool mongolian = false;
        bool dark = false;
        QSize size{900, 900};
    };

    // The tab is a child of the host's root, so its pointer is dropped before the host goes. The
    // host goes before the members that its overrides refer to, such as navigations and
    // neverLoaded.
    ~CallsTabTest() override {
        tab = nullptr;
        host.reset();
    }

    void open() { open(Look{}); }
    // Can be called several times in one test: the earlier window is destroyed before the new one
    // is built. The backend's history, faults not yet taken and the recorded navigations carry
    // over from one opening to the next.
    void open(const Look& look) {
        tab = nullptr;
        host.reset();
        CallUiHost::Options options;
        options.size = look.size;
        options.dark = look.dark;
        options.mongolian = look.mongolian;
        std::vector<Override>& o = options.overrides;
        if (look.signedIn) {
            o.push_back(sessionControllerProvider.overrideWith([] { return std::make_unique<SignedInSession>(); }));
        } else {
            o.push_back(sessionControllerProvider.overrideWith([] { return std::make_unique<SignedOutSession>(); }));
        }
        o.push_back(chatRepositoryProvider.overrideWithValue(std::shared_ptr<ChatRepository>()));
        // Ann's client serves the signed-out look too, so an empty list there means that nothing
        // was seeded, not that the read was refused.
        o.push_back(callsApiProvider.overrideWithValue(std::make_shared<CallsApi>(ann.api)));
        o.push_back(callControllerProvider.overrideWithValue(look.signedIn ? controller : std::shared_ptr<CallController>()));
        // Clock, timers, media cache and snack bar all use the base fixture's time object, so they
        // share one notion of now.
        o.push_back(clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)));
        o.push_back(timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)));
        o.push_back(mediaCacheManagerProvider.overrideWithValue(std::make_shared<MediaCacheManager>(mediaFolder.path(), time, time)));
        // No page opens here: go and push are written down as text for the tests to compare.
        o.push_back(navigationProvider.overrideWithValue(Navigation{
            [this](const QString& to) { navigations << u"go "_s + to; },
            [this](const QString& to) {
                // Whether a sheet still covers the window when the page opens.
                navigations << u"push "_s + to + (ModalSheet::current(&host->window()) ? u" under a sheet"_s : QString());
            },
            {},
            {}}));
        if (look.friendsFail) {
            o.push_back(friendsProvider.overrideWith([](Ref&) -> QCoro::Task<QList<User>> {
                // The co_return below is never reached, but it makes the lambda a coroutine. The
                // error is then held in the task and comes out when that is awaited, instead of
                // being thrown at the call itself.
                throw ApiError(ApiErrorKind::network);
                co_return {};
            }));
        } else if (look.friends) {
            o.push_back(friendsProvider.overrideWithValue(*look.friends));
        } else {
            // Nothing completes neverLoaded, so the friends stay loading for as long as the
            // fixture lives.
            o.push_back(friendsProvider.overrideWith([this](Ref&) { return neverLoaded.future().wait(); }));
        }
        host = std::make_unique<CallUiHost>(options);
        new SnackBarHost(&host->window(), *time);
        tab = new CallsTabScreen(&host->root());
        host->show(tab);
    }

    // True means that loading is over, not that it worked: a failed page ends loading as well.
    // Callers therefore go on to check the entries or the error. False means that the wait ran
    // out.
    bool loaded() {
        return waitUntil([&] {
            host->settle();
            return !tab->paging().state().loading;
        });
    }

    // Scrolls to the end until the next page, which the backend fails, has failed: the list
    // may still be laying out when first scrolled. Then shows the footer.
    bool failNextPage() {
        // Set before the scrolling starts, because reaching the end is what sends the request that
        // must take this fault.
        backend.failNext(testbackend::Fault::failing(u"/v1/calls"_s, 503, u"UNAVAILABLE"_s));
        QScrollBar* scroll = tab->list()->verticalScrollBar();
        const bool failed = waitUntil([&] {
            host->settle();
            scroll->setValue(scroll->maximum());
            return tab->paging().state().loadMoreFailed && !tab->paging().state().loading;
        });
        host->settle();
        // The maximum is read again after settling, as the footer may have made the list longer.
        scroll->setValue(scroll->maximum());
        return failed;
    }

    // Counts just the GETs among the requests to this path. Tests take the count before an action
    // and expect one more after it, which shows that the history was read again exactly once.
    int historyReads() {
        int reads = 0;
        for (const auto& request : backend.received(u"/v1/calls"_s)) {
            reads += request.method == "GET"_L1;
        }
        return reads;
    }

    // A call Ann placed to Bo that they talked in, and one Bo placed that Ann missed.
    QStringList seedHistory() {
        CallsApi annCalls(ann.api);
        CallsApi boCalls(bo.api);
        const QString talked = runTask(annCalls.startCall(room, CallKind::voice)).call.id;
        runTask(boCalls.answer(talked));
        // Ended before Bo places his call, since the backend answers BUSY to someone who already
        // has one.
        runTask(annCalls.hangup(talked));
        const QString missed = runTask(boCalls.startCall(room, CallKind::video)).call.id;
        backend.calls().missIfRinging(missed);
        // The missed call comes first: ids[0] is Bo's missed video call and ids[1] the voice call
        // that was answered.
        return {missed, talked};
    }

    // Each call is hung up before the next one starts, and none is answered. The count is thus the
    // number of history entries added.
    void seedCalls(int count) {
        CallsApi annCalls(ann.api);
        for (int i = 0; i < count; ++i) {
            runTask(annCalls.hangup(runTask(annCalls.startCall(room, CallKind::voice)).call.id));
        }
    }

    // Searches the whole window, so the buttons of the history rows, the quick call card and an
    // open sheet are found together. Tests call it afresh for each check, as a reload may replace
    // the rows.
    QList<QAbstractButton*> callButtons() {
        QList<QAbstractButton*> found;
        for (QAbstractButton* button : host->window().findChildren<QAbstractButton*>()) {
            const QString key = button->objectName();
            if (button->isVisible() && (key.startsWith("callBack-"_L1) || key.startsWith("callContact-"_L1) ||
                                        key.startsWith("videoContact-"_L1))) {
                found << button;
            }
        }
        return found;
    }

    testbackend::TestBackend backend;
    // Listening before the clients take its address.
    quint16 port = backend.start();
    BackendClient ann = BackendClient::signIn(backend, u"ann@example.test"_s);
    BackendClient bo = BackendClient::signIn(backend, u"bo@example.test"_s);
    qint64 room = backend.chatRooms().directRoom(ann.user.id, bo.user.id);
    QTemporaryDir mediaFolder;
    Completer<QList<User>> neverLoaded;
    QStringList navigations;
    std::unique_ptr<CallUiHost> host;
    CallsTabScreen* tab = nullptr;
};

TEST_F(CallsTabTest, SignedOutThereIsNoQuickCallTheEmptyHistorySitsLowAndTheSheetHasNoFriends) {
    open(Look{.signedIn = false});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(host->shown(u"callsHero"_s), nullptr);
    QWidget* empty = host->shown(u"callsEmpty"_s);
    QWidget* filter = host->shown(u"callsFilter"_s);
    ASSERT_TRUE(empty && filter);
    // From the bottom edge of the filter to the top edge of the empty state, both mapped to the
    // tab because the two may have different parents.
    const int gap = empty->mapTo(tab, QPoint()).y() - filter->mapTo(tab, QPoint(0, filter->height())).y();
    EXPECT_EQ(gap, 96);
    EXPECT_EQ(static_cast<EmptyState*>(empty)->titleLabel()->text(), u"No calls yet"_s);

    ASSERT_TRUE(host->click(u"newCall"_s));
    EXPECT_NE(host->shown(u"newCallNoFriends"_s), nullptr);
    EXPECT_EQ(host->shown(u"newCallList"_s), nullptr);
}

TEST_F(CallsTabTest, RowsTellEachCallAndARunningCallDisablesEveryCallButton) {
    const QStringList ids = seedHistory();
    open(Look{.friends = QList<User>{friendNamed(5, u"Cy"_s)}});
    ASSERT_TRUE(loaded());
    auto* missedRow = host->shown<CallLogRow>(u"call-"_s + ids[0]);
    auto* talkedRow = host->shown<CallLogRow>(u"call-"_s + ids[1]);
    ASSERT_TRUE(missedRow && talkedRow);
    EXPECT_EQ(missedRow->tile()->titleLabel()->text(), u"bo"_s);
    EXPECT_EQ(missedRow->tile()->titleLabel()->role(), PaletteRole::danger);
    EXPECT_EQ(missedRow->summary()->text(), u"Missed video call"_s);
    EXPECT_EQ(missedRow->callBack()->icon(), AppIcon::videoCall);
    EXPECT_EQ(talkedRow->tile()->titleLabel()->role(), PaletteRole::textPrimary);
    // The call is hung up right after it is answered, so it lasts a few seconds at most. The last
    // digit depends on how long the requests took and is left out: 0:00 to 0:09 all match.
    EXPECT_TRUE(talkedRow->summary()->text().startsWith(u"Voice call · 0:0"_s)) << talkedRow->summary()->text().toStdString();
    EXPECT_EQ(talkedRow->directionIcon()->accessibleName(), u"Outgoing"_s);
    EXPECT_EQ(talkedRow->callBack()->accessibleName(), u"Call bo back"_s);

    // Two history rows with one call-back button each, plus the voice and video buttons of the one
    // friend in the card.
    ASSERT_EQ(callButtons().size(), 4);
    for (QAbstractButton* button : callButtons()) {
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    }
    const int reads = historyReads();
    placeCall();
    host->settle();
    for (QAbstractButton* button : callButtons()) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    // A running call does not keep the sheet from opening; what is disabled is the call buttons.
    ASSERT_TRUE(host->click(u"newCall"_s));
    ASSERT_NE(host->shown(u"callContact-5"_s), nullptr);
    EXPECT_FALSE(host->shown(u"callContact-5"_s)->isEnabled()) << "nor in the sheet";
    // Closes the sheet without a choice, so that its buttons are not among those checked after the
    // call.
    ModalSheet::current(&host->window())->finish(std::nullopt);

    // The call ends: its entry shows once the first page has loaded again.
    run(controller->hangUp());
    advance(kEndedViewAccessible);
    host->settle();
    // Waits for the request itself before loaded() waits for its reply. With loaded() alone, the
    // check could pass before the reload has begun.
    EXPECT_TRUE(waitUntil([&] { return historyReads() == reads + 1; }));
    ASSERT_TRUE(loaded());
    for (QAbstractButton* button : callButtons()) {
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    }
}

TEST_F(CallsTabTest, TheCardShowsFourFriendsTheSheetAllOfThemAndANamelessFriendsLabelsAreBare) {
    // Six friends, 11 to 16, the first without a name. The card takes the first four, 11 to 14,
    // and the sheet lists all six.
    QList<User> friends{friendNamed(11, std::nullopt)};
    for (qint64 id = 12; id <= 16; ++id) {
        friends << friendNamed(id, u"Friend %1"_s.arg(id));
    }
    open(Look{.friends = friends});
    ASSERT_TRUE(loaded());
    QStringList tiles;
    // Visibility is not asked for, so a fifth tile that was built but hidden would fail the
    // comparison too.
    for (QWidget* tile : host->window().findChildren<QWidget*>()) {
        if (tile->objectName().startsWith("quickCall-"_L1)) {
            tiles << tile->objectName();
        }
    }
    // The search follows the widget tree, so the names are sorted first. Their ids all have two
    // digits, which makes text order the same as number order.
    tiles.sort();
    EXPECT_EQ(tiles, (QStringList{u"quickCall-11"_s, u"quickCall-12"_s, u"quickCall-13"_s, u"quickCall-14"_s}));
    EXPECT_EQ(host->shown(u"callContact-11"_s)->accessibleName(), u"Voice call"_s);
    EXPECT_EQ(host->shown(u"videoContact-11"_s)->accessibleName(), u"Video call"_s);
    EXPECT_EQ(host->shown(u"videoContact-12"_s)->accessibleName(), u"Friend 12 · Video call"_s);

    ASSERT_TRUE(host->click(u"newCall"_s));
    for (qint64 id = 11; id <= 16; ++id) {
        EXPECT_NE(host->shown(u"contact-"_s + QString::number(id)), nullptr) << id;
    }
}

TEST_F(CallsTabTest, FindPeopleInTheSheetClosesTheSheetBeforeThePageOpens) {
    open();
    ASSERT_TRUE(loaded());
    ASSERT_NE(host->shown(u"callsFindPeople"_s), nullptr) << "the card's note without friends";
    ASSERT_TRUE(host->click(u"newCall"_s));
    ASSERT_TRUE(host->click(u"newCallFindPeople"_s));
    // The recorded text would end in "under a sheet" if the sheet were still open at the push, so
    // this exact match proves the order of the two steps.
    EXPECT_EQ(navigations, QStringList{u"push /home/chats/find"_s});
    EXPECT_EQ(ModalSheet::current(&host->window()), nullptr);
}

TEST_F(CallsTabTest, TheFriendsCardWaitsForItsFirstListAndOffersARetryAfterAFailure) {
    open(Look{.friends = std::nullopt});
    // Looks at the history alone, which finishes loading although the friends never do.
    ASSERT_TRUE(loaded());
    EXPECT_NE(host->shown(u"quickCallsLoading"_s), nullptr);
    open(Look{.friendsFail = true});
    ASSERT_TRUE(loaded());
    // The friends load apart from the history, so their failure needs a wait of its own.
    EXPECT_TRUE(waitUntil([&] {
        host->settle();
        return host->shown(u"callsFriendsRetry"_s) != nullptr;
    }));
}

TEST_F(CallsTabTest, ScrollingNearTheEndPagesPullingRefreshesAndFailuresShow) {
    // One more than a page holds: the first page brings 50 entries and the second brings the last
    // one.
    seedCalls(51);
    // Taken by the tab's first read. It is used up by that, so the retry below gets the real
    // history.
    backend.failNext(testbackend::Fault::failing(u"/v1/calls"_s, 503, u"UNAVAILABLE"_s));
    open();
    ASSERT_TRUE(loaded());
    EXPECT_NE(host->shown(u"callsError"_s), nullptr);
    ASSERT_TRUE(host->click(u"retry"_s));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(tab->paging().state().entries.size(), 50);

    // Pulling past the top reloads the first page; its failure leaves the rows.
    const int reads = historyReads();
    backend.failNext(testbackend::Fault::failing(u"/v1/calls"_s, 503, u"UNAVAILABLE"_s));
    PullToRefreshArea* list = tab->list();
    list->verticalScrollBar()->setValue(0);
    // Each event is one notch of a wheel turned upwards, 120 in Qt's units. With the list already
    // at its top, two of them are enough to start a refresh.
    for (int notch = 0; notch < 2; ++notch) {
        QWheelEvent wheel(QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
    }
    // sendEvent returns after the event has been handled, so the refresh must have started by now
    // without any waiting.
    EXPECT_TRUE(list->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return historyReads() == reads + 1 && !list->isRefreshing(); }));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(tab->paging().state().entries.size(), 50);
    EXPECT_EQ(SnackBarHost::find(tab)->currentText(), u"Something went wrong. Please try again."_s);

    // The next page fails, then comes on "Try again".
    ASSERT_TRUE(failNextPage());
    EXPECT_EQ(tab->findChild<LoadMoreErrorRow*>()->shownPart(), 2) << "Couldn't load more";
    ASSERT_TRUE(host->click(u"loadMoreRetry"_s));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(tab->paging().state().entries.size(), 51);
    // The retry asked for the entries before a given point, not for the first page again.
    EXPECT_TRUE(backend.received(u"/v1/calls"_s).last().query.contains(u"before="_s));
}

TEST_F(CallsTabTest, GalleryOfTheTabsStatesAndTheNewCallSheet) {
    // Two entries from here and 48 from seedCalls make exactly the 50 of a full page.
    seedHistory();
    // A full first page, so that the footer has a next page to fail.
    seedCalls(48);
    const QList<User> friends{friendNamed(11, u"Saraa Bat"_s), friendNamed(12, u"Temuulen"_s), friendNamed(13, std::nullopt)};
    // Four looks in all. Each runs the same steps and puts its own name, such as dark-mn, into the
    // screenshot names, so that none overwrites another.
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            const QString look = u"%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s, mongolian ? u"mn"_s : u"en"_s);
            const Look base{.friends = friends, .mongolian = mongolian, .dark = dark, .size = QSize(900, 760)};

            // The first page is held long enough to be seen loading, then comes to the same tab:
            // a request left behind by a closed tab would take a fault meant for a later one.
            backend.failNext(testbackend::Fault::delayed(u"/v1/calls"_s, kHeldFirstPage));
            open(base);
            EXPECT_NE(host->shown(u"callsLoading"_s), nullptr);
            host->screenshot(u"calls-tab-loading-"_s + look);
            // Waits up to 12 seconds, four times the 3 seconds for which the page is held.
            ASSERT_TRUE(waitUntil([&] { return !tab->paging().state().loading; }, kHeldFirstPage * 4));
            host->settle();
            EXPECT_NE(host->shown(u"callsCard"_s), nullptr);
            host->screenshot(u"calls-tab-list-"_s + look);
            // The texts are set in the app's face, not a fallback.
            EXPECT_EQ(QFontInfo(tab->findChild<PageHeaderBar*>()->titleLabel()->font()).family(), u"Manrope"_s);

            ASSERT_TRUE(host->click(u"newCall"_s));
            host->screenshot(u"calls-new-call-sheet-"_s + look);
            // Closed so that the sheet does not cover the footer and filter that are used next.
            ModalSheet::current(&host->window())->finish(std::nullopt);

            ASSERT_TRUE(failNextPage());
            EXPECT_NE(host->shown(u"loadMoreRetry"_s), nullptr);
            host->screenshot(u"calls-tab-footer-retry-"_s + look);

            // Changing the filter loads a list of its own, so the screenshot has to wait for it.
            ASSERT_TRUE(host->click(u"callsMissed"_s));
            ASSERT_TRUE(loaded());
            host->screenshot(u"calls-tab-missed-"_s + look);

            // The backend still holds 50 calls, so the empty history is a successful reply with no
            // entries. It is set before open(), because the tab reads the history as soon as it is
            // built.
            backend.failNext(testbackend::Fault::answering(u"/v1/calls"_s, 200, QJsonDocument(QJsonObject{{u"calls"_s, QJsonArray()}})));
            open(base);
            ASSERT_TRUE(loaded());
            EXPECT_NE(host->shown(u"callsEmpty"_s), nullptr);
            host->screenshot(u"calls-tab-empty-"_s + look);

            backend.failNext(testbackend::Fault::failing(u"/v1/calls"_s, 503, u"UNAVAILABLE"_s));
            open(Look{.signedIn = false, .mongolian = mongolian, .dark = dark, .size = QSize(900, 760)});
            ASSERT_TRUE(loaded());
            EXPECT_NE(host->shown(u"callsError"_s), nullptr);
            host->screenshot(u"calls-tab-error-signed-out-"_s + look);
        }
    }
}

} // namespace
} // namespace ravolin::test
