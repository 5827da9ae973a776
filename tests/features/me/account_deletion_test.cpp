/*
 * Walks account deletion from the first warning to the DELETE request, at three depths: through
 * the settings screen of a running app, through DeleteAccountDialog alone, and through
 * AccountActions on a bare widget. The path under test is a warning, then a dialog that wants a
 * typed word, then one DELETE on /v1/me. A fault has to be queued before the click that sends the
 * request. The backend's record of received requests shows what was really sent, and the session
 * state shows whether the user is still signed in.
 */
#include "features/me/me_app.h"

#include "app/app_root.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/app_palette.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/submit_guard.h"
#include "core/ui/ui_test_host.h"
#include "features/auth/ui/form_text_field.h"
#include "features/me/account_actions.h"
#include "features/me/delete_account_dialogs.h"
#include "features/me/settings_screen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using testbackend::Fault;
using namespace std::chrono_literals;

namespace {

// Counts requests as they arrived, so a deletion the backend answered with an error counts too.
// The path alone is not enough, since profile changes go to /v1/me as PATCH.
int deletions(MeApp& me) {
    int count = 0;
    for (const auto& request : me.backend().received(QStringLiteral("/v1/me"))) {
        count += request.method == QStringLiteral("DELETE");
    }
    return count;
}

// Types text key by key, letters outside ASCII too.
void typeKeys(QWidget* field, const QString& text) {
    // Each letter goes in as event text under Key_unknown, because a Cyrillic letter has no
    // Latin-1 code from which a key could be derived.
    for (const QChar letter : text) {
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }
}

Fault deleteFault(Fault fault) {
    fault.method = QStringLiteral("DELETE");
    return fault;
}

TEST(AccountDeletion, EscapeAClickBesideOrCancelOnTheWarningSendNothing) {
    MeApp me;
    me.openSettings(QStringLiteral("/home/me/settings?section=account"));
    // Each lambda looks the sheet up when it is called, since every round of the loop opens a new
    // one.
    const std::function<void()> dismissals[] = {
        [&] { QTest::keyClick(ModalSheet::current(&me.app().window()), Qt::Key_Escape); },
        [&] { QTest::mouseClick(ModalSheet::current(&me.app().window()), Qt::LeftButton, {}, QPoint(3, 3)); },
        [&] { ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteCancel"))); },
    };
    for (const auto& dismiss : dismissals) {
        ASSERT_TRUE(me.app().click(QStringLiteral("settingsDeleteAccount")));
        ASSERT_NE(me.dialog(), nullptr);
        // The continue button marks this as the warning; the dialog with the typed word has
        // deleteConfirm instead.
        ASSERT_NE(me.dialog()->findChild<QPushButton*>(QStringLiteral("deleteContinue")), nullptr);
        dismiss();
        // The sheet must be gone before the next round clicks the settings button. This wait also
        // catches a failed ASSERT in the cancel lambda, which leaves only that lambda and not the
        // test.
        ASSERT_TRUE(me.app().waitFor([&] { return me.dialog() == nullptr; }));
    }
    EXPECT_EQ(deletions(me), 0);
    EXPECT_TRUE(std::holds_alternative<SignedIn>(me.app().state()));
}

TEST(AccountDeletion, TheTypedWordEnablesDeleteInEachLanguage) {
    struct Case {
        bool mongolian;
        QString typed;
        bool enabled;
    };
    // Case and outer spaces don't matter, but the word must be complete and in the language of the
    // interface: DELETE is refused in Mongolian and УСТГАХ in English.
    const Case cases[] = {
        {false, QStringLiteral("DELETE"), true},
        {false, QStringLiteral("delete"), true},
        {false, QStringLiteral("  Delete "), true},
        {false, QStringLiteral("DELET"), false},
        {false, QStringLiteral("DELETES"), false},
        {false, QStringLiteral("УСТГАХ"), false},
        {true, QStringLiteral("устгах"), true},
        {true, QStringLiteral("УСТГАХ"), true},
        {true, QStringLiteral("DELETE"), false},
        {true, QStringLiteral("устга"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        UiTestHost host(c.mongolian);
        auto* dialog = new DeleteAccountDialog(c.mongolian ? static_cast<const AppLocalizations&>(AppLocalizationsMn())
                                                           : static_cast<const AppLocalizations&>(AppLocalizationsEn()),
                                               AppPalette::light(), &host.root());
        host.root().show();
        // Disabled before any key, so an enabled button further down can only come from the typed
        // text.
        EXPECT_FALSE(dialog->deleteButton()->isEnabled());
        EXPECT_EQ(dialog->field()->lineEdit()->placeholderText(), c.mongolian ? QStringLiteral("УСТГАХ") : QStringLiteral("DELETE"));
        // The field changes letters but keeps spaces: "  Delete " reads "  DELETE " and still
        // enables the button.
        typeKeys(dialog->field()->lineEdit(), c.typed);
        // Typed in capitals.
        EXPECT_EQ(dialog->field()->text(), c.typed.toUpper());
        EXPECT_EQ(dialog->deleteButton()->isEnabled(), c.enabled);
    }
}

TEST(AccountDeletion, AFailedDeletionKeepsTheUserSignedInAndTheNextAttemptAsksBothQuestionsAgain) {
    MeApp me;
    SettingsScreen* settings = me.openSettings(QStringLiteral("/home/me/settings?section=account"));
    me.backend().failNext(deleteFault(Fault::failing(QStringLiteral("/v1/me"), 500, QStringLiteral("INTERNAL"))));
    ASSERT_TRUE(me.app().click(QStringLiteral("settingsDeleteAccount")));
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteContinue")));
    // "Delete" waits for the word.
    EXPECT_FALSE(me.clickInDialog(QStringLiteral("deleteConfirm")));
    me.typeInDialog(QStringLiteral("deleteWord"), QStringLiteral("DELETE"));
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteConfirm")));
    // The error text is the sign that the failed answer has been handled; the checks below would
    // be too early without this wait.
    ASSERT_TRUE(me.app().waitFor([&] { return !me.text(QStringLiteral("formError")).isEmpty(); }));
    EXPECT_EQ(me.text(QStringLiteral("formError")), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(deletions(me), 1);
    EXPECT_TRUE(std::holds_alternative<SignedIn>(me.app().state()));
    EXPECT_EQ(me.app().location(), QStringLiteral("/home/me/settings?section=account"));
    // The busy mark has to be cleared after a failure too, or the second attempt could not be told
    // from one still running.
    EXPECT_FALSE(settings->busyKey());

    ASSERT_TRUE(me.app().click(QStringLiteral("settingsDeleteAccount")));
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteContinue")));
    // A fresh question: the word is typed anew.
    auto* word = me.dialog()->findChild<QLineEdit*>(QStringLiteral("deleteWord"));
    ASSERT_NE(word, nullptr);
    EXPECT_TRUE(word->text().isEmpty());
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteCancel")));
    // Still the one failed request from before: reopening the questions and cancelling adds none.
    EXPECT_EQ(deletions(me), 1);
}

// The me tab's own screen, for its account actions: a widget in the app's window with
// its submit guard.
struct TabDouble {
    // The order is fixed: the guard needs the screen, and the actions need both.
    explicit TabDouble(MeApp& me) {
        screen = new QWidget(me.app().window().findChild<AppRoot*>());
        guard = new SubmitGuard(screen, me.app().container().read(timerFactoryProvider));
        actions = new AccountActions(screen, *guard, me.app().container());
    }
    // Has to run while the app's window still exists. The screen is a child of AppRoot, which
    // would otherwise delete it first and leave this pointer dangling. Declaring the TabDouble
    // after the MeApp gives that order.
    ~TabDouble() { delete screen; }

    QWidget* screen;
    SubmitGuard* guard;
    AccountActions* actions;
};

TEST(MeTabAccountActions, OnlyTheRunningActionCountsAsRunningAndBothWaitMeanwhile) {
    MeApp me;
    TabDouble tab(me);
    me.backend().failNext(Fault::delayed(QStringLiteral("/v1/auth/logout"), 3s));
    const SharedFuture<void> signingOut = share(tab.actions->signOut());
    me.app().settle();
    // The guard is busy for either action, while deleteRunning() answers for the deletion alone.
    EXPECT_TRUE(tab.guard->busy());
    EXPECT_FALSE(tab.actions->deleteRunning());
    // While the sign-out runs the deletion asks nothing.
    const SharedFuture<void> refused = share(tab.actions->deleteAccount());
    // Completes while the sign-out's answer is still held back, so the deletion was turned away
    // and not queued behind it.
    ASSERT_TRUE(me.app().waitFor([&] { return refused.isCompleted(); }));
    EXPECT_EQ(me.dialog(), nullptr);
    // The request must have reached the backend before time moves, so that the three seconds being
    // advanced are those of its delay.
    ASSERT_TRUE(me.app().waitFor([&] { return !me.backend().received(QStringLiteral("/v1/auth/logout")).isEmpty(); }));
    me.app().time().advance(3s);
    ASSERT_TRUE(me.app().waitFor([&] { return signingOut.isCompleted(); }));
    EXPECT_TRUE(std::holds_alternative<SignedOut>(me.app().state()));
}

TEST(MeTabAccountActions, TheDeletionRunsAfterBothQuestionsAndEndsRunningInEveryOutcome) {
    MeApp me;
    TabDouble tab(me);
    QList<bool> running;
    // Records the state at each signal, so a repeated or missing signal shows up as a wrong list,
    // not just a wrong final value.
    QObject::connect(tab.actions, &AccountActions::changed, [&] { running << tab.actions->deleteRunning(); });
    me.backend().failNext(deleteFault(Fault::failing(QStringLiteral("/v1/me"), 503, QStringLiteral("UNAVAILABLE"))));
    const SharedFuture<void> failing = share(tab.actions->deleteAccount());
    me.app().settle();
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteContinue")));
    me.typeInDialog(QStringLiteral("deleteWord"), QStringLiteral("DELETE"));
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteConfirm")));
    EXPECT_TRUE(tab.actions->deleteRunning());
    EXPECT_TRUE(tab.guard->busy());
    ASSERT_TRUE(me.app().waitFor([&] { return failing.isCompleted(); }));
    // One signal at the start and one at the end. The two questions add no entry, as the deletion
    // counts as running only once it is confirmed.
    EXPECT_EQ(running, (QList<bool>{true, false}));
    EXPECT_EQ(tab.guard->errorText(), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_TRUE(std::holds_alternative<SignedIn>(me.app().state()));

    const SharedFuture<void> deleting = share(tab.actions->deleteAccount());
    me.app().settle();
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteContinue")));
    me.typeInDialog(QStringLiteral("deleteWord"), QStringLiteral("delete"));
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteConfirm")));
    ASSERT_TRUE(me.app().waitFor([&] { return deleting.isCompleted(); }));
    // The list carries on from the failed attempt, and success ends with false just as failure
    // did.
    EXPECT_EQ(running, (QList<bool>{true, false, true, false}));
    EXPECT_TRUE(std::holds_alternative<SignedOut>(me.app().state()));
    // One refused with 503 and one carried out.
    EXPECT_EQ(deletions(me), 2);
}

} // namespace
