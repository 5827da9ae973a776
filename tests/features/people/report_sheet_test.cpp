/*
 * Drives the report sheet and the block question in a hosted window, with the test backend
 * answering. Flows that wait for the user are started with detach; the test then waits for the
 * widget, acts on it and waits for the outcome. runTask serves the calls that finish without a
 * click. Steps that need a server answer go through waitForServer, which also moves the fake time
 * shared with the client and the backend.
 */
#include "core/async/detach.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/attach_ui_host.h"
#include "features/people/blocks_controller.h"
#include "features/people/report_sheet.h"
#include "people_fixture.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class ReportSheetTest : public PeopleFixture {
protected:
    ReportSheetTest() {
        screen = new QWidget;
        ui.add(screen, 1);
    }
    // Builds the room locally; the backend has no such room. Only the peer's id and who blocked
    // whom differ between tests.
    ChatRoom directWith(qint64 peerId, std::optional<BlockedBy> blocked = std::nullopt) {
        ChatRoom room;
        room.id = 5;
        ChatPeer peer;
        peer.id = peerId;
        room.peer = peer;
        room.blocked = blocked;
        return room;
    }
    // The sheet opens some time after the flow starts, hence the wait. Its result is not used: if
    // no sheet came, the second find answers null.
    ReportSheet* sheet() {
        waitUntil([this] { return ui.find<ReportSheet>(u"reportSheet"_s) != nullptr; });
        return ui.find<ReportSheet>(u"reportSheet"_s);
    }
    void choose(const QString& reason) { ui.find<QRadioButton>(u"reason-"_s + reason)->setChecked(true); }
    // Each poll moves fake time by 10 ms before checking, so that timers on the fake clock can
    // fire while a real HTTP answer is on its way.
    bool waitForServer(const std::function<bool()>& condition) {
        return waitUntil([&] {
            time->advance(std::chrono::milliseconds(10));
            return condition();
        });
    }

    // Being a member of the derived class, the host is destroyed before the fixture's container
    // and client.
    AttachUiHost ui;
    QWidget* screen;
};

} // namespace

TEST_F(ReportSheetTest, AMessageReportIsSentThankedAndTheBlockQuestionBlocksOnYes) {
    // The flow goes on until the block question is answered, so waiting for it here would never
    // reach the clicks below. The message id makes the title "Report message"; without one it is
    // "Report".
    detach(reportChatPeer(screen, *container, directWith(bo.id), u"m3"_s, std::nullopt, CancelToken()), u"test"_s);
    ReportSheet* report = sheet();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(ui.find<ThemedText>(u"reportTitle"_s)->text(), u"Report message"_s);
    auto* send = ui.find<PrimaryActionButton>(u"sendReport"_s);
    EXPECT_FALSE(send->canPress());
    choose(u"spam"_s);
    EXPECT_TRUE(send->canPress());
    ui.find<QPlainTextEdit>(u"reportNote"_s)->setPlainText(u"  sells links  "_s);
    QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
    // The question comes after the report was accepted, so the backend already holds the body read
    // below.
    ASSERT_TRUE(waitForServer([&] { return ui.find(u"alsoBlockYes"_s) != nullptr; }));
    EXPECT_EQ(ui.snacks().currentText(), u"Report sent. Thank you."_s);
    const QJsonObject body = QJsonDocument::fromJson(backend.people().reports().value(0)).object();
    EXPECT_EQ(body.value(u"messageId"_s).toString(), u"m3"_s);
    EXPECT_EQ(body.value(u"note"_s).toString(), u"sells links"_s);
    EXPECT_EQ(body.value(u"reason"_s).toString(), u"SPAM"_s);
    ui.tap(u"alsoBlockYes"_s);
    ASSERT_TRUE(waitForServer([&] { return backend.people().isBlocked(me.id, bo.id); }));
    // No second "Block this person?" question.
    EXPECT_EQ(ui.find(u"confirmBlock"_s), nullptr);
}

TEST_F(ReportSheetTest, APersonIBlockedAlreadyGetsNoBlockQuestion) {
    detach(reportChatPeer(screen, *container, directWith(bo.id, BlockedBy::me), std::nullopt, std::nullopt, CancelToken()), u"test"_s);
    sheet();
    EXPECT_EQ(ui.find<ThemedText>(u"reportTitle"_s)->text(), u"Report"_s);
    choose(u"other"_s);
    detach(sheet()->submitReport(), u"test"_s);
    ASSERT_TRUE(waitForServer([&] { return ui.snacks().currentText() == u"Report sent. Thank you."_s; }));
    // A question could still be queued behind the thanks, so this runs what is pending before
    // checking that none appeared.
    ui.settle();
    EXPECT_EQ(ui.find(u"alsoBlockYes"_s), nullptr);
}

TEST_F(ReportSheetTest, TooLongDetailsAndAGoneAccountAreToldInTheErrorLine) {
    detach(reportChatPeer(screen, *container, directWith(999), std::nullopt, std::nullopt, CancelToken()), u"test"_s);
    ReportSheet* report = sheet();
    choose(u"abuse"_s);
    // The field counts what the user sees: an accented letter made of two code points is
    // one character, so 300 of them fit the field and are still too long to send.
    auto* note = ui.find<QPlainTextEdit>(u"reportNote"_s);
    note->setPlainText(u"e\u0301"_s.repeated(300));
    // QString counts UTF-16 units: the letter and its accent are 2, and 300 pairs make 600, over
    // the limit of 500.
    EXPECT_EQ(note->toPlainText().size(), 600);
    // The length check ends the call before any request, so it can be run to its end without
    // moving fake time.
    runTask(report->submitReport());
    EXPECT_TRUE(backend.people().reports().isEmpty());
    auto* error = ui.find<ThemedText>(u"reportError"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"Details can be at most 500 characters"_s);
    // The field itself stops at 500 characters.
    note->setPlainText(u"x"_s.repeated(600));
    EXPECT_EQ(note->toPlainText().size(), 500);

    ui.find<QPlainTextEdit>(u"reportNote"_s)->setPlainText(u"fine"_s);
    // The note is short enough now, so the report reaches the server, which knows no user 999. The
    // sheet stays open and shows the answer in the same error line.
    detach(report->submitReport(), u"test"_s);
    ASSERT_TRUE(waitForServer([&] { return error->text() == u"This account no longer exists"_s; }));
    EXPECT_NE(ui.find(u"reportSheet"_s), nullptr);
}

TEST_F(ReportSheetTest, BlockingAsksFirstAndUnblockingDoesNot) {
    // Starts as the opposite of the expected result, so that the change to false proves the
    // cancelled call returned.
    bool done = true;
    // The lambda captures nothing and takes parameters instead: the coroutine outlives the
    // temporary lambda, and captures would be gone after its first suspension. done is taken by
    // reference, so it must live until the call ends.
    detach(
        [](QPointer<QWidget> screen, ProviderContainer& container, qint64 id, bool& done) -> QCoro::Task<> {
            done = co_await setUserBlocked(screen, container, id, true, std::nullopt);
        }(screen, *container, cy.id, done),
        u"test"_s);
    ASSERT_TRUE(waitUntil([&] { return ui.find(u"confirmBlock"_s) != nullptr; }));
    ui.tap(u"cancelBlock"_s);
    ASSERT_TRUE(waitUntil([&] { return !done; }));
    // Cancelling must send nothing at all, not merely leave cy unblocked.
    EXPECT_TRUE(backend.received(u"/v1/blocks"_s).isEmpty());

    done = false;
    detach(
        [](QPointer<QWidget> screen, ProviderContainer& container, qint64 id, bool& done) -> QCoro::Task<> {
            done = co_await setUserBlocked(screen, container, id, true, std::nullopt);
        }(screen, *container, cy.id, done),
        u"test"_s);
    ASSERT_TRUE(waitUntil([&] { return ui.find(u"confirmBlock"_s) != nullptr; }));
    ui.tap(u"confirmBlock"_s);
    ASSERT_TRUE(waitForServer([&] { return done; }));
    EXPECT_TRUE(backend.people().isBlocked(me.id, cy.id));
    // No click follows, so this call could not finish if unblocking asked a question.
    EXPECT_TRUE(runTask(setUserBlocked(screen, *container, cy.id, false, std::nullopt)));
    EXPECT_FALSE(backend.people().isBlocked(me.id, cy.id));

    // A failed request changes nothing locally and shows its text.
    backend.failNext(testbackend::Fault::failing(u"/v1/blocks/%1"_s.arg(bo.id), 500, u"SERVER_ERROR"_s));
    EXPECT_FALSE(runTask(setUserBlocked(screen, *container, bo.id, false, std::nullopt)));
    EXPECT_FALSE(ui.snacks().currentText().isEmpty());
}
