// The profile and the settings from end to end: the whole app against the test backend
// with its identity emulator, the desktop's photo picker on a JPEG file, real uploads.
#include "features/me/me_app.h"

#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/settings/settings_providers.h"
#include "core/ui/list_section_row.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/settings_switch.h"
#include "core/ui/themed_text.h"
#include "features/auth/data/pending_wipe.h"
#include "features/chat/data/chat_database_factory.h"
#include "features/me/settings_screen.h"
#include "identity/identity_store.h"
#include "media/media_area.h"
#include "people/people_area.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// The open dialog, where the user picks one file.
class ChosenFile final : public FileDialog {
public:
    // The path is kept as given and is not checked here, so the file has to be written before the
    // dialog opens.
    explicit ChosenFile(QString path) : m_path(std::move(path)) {}
    // The request is ignored: whatever title or filter the app asks for, the answer is the one
    // stored path, as if the user had picked it at once.
    QCoro::Task<QStringList> openFiles(OpenFilesRequest) override { co_return QStringList{m_path}; }

private:
    QString m_path;
};

// The steps run in one app and lean on each other: the settings show the name saved by the editor,
// and the checks after the deletion mean something because the earlier steps put the stored values
// there.
TEST(MeEndToEnd, AnEditedProfileReachesTheServerAndTheSettingsAndADeletedAccountLeavesNothingBehind) {
    // Declared before the app, so it is destroyed after it: the picture stays on disk for as long
    // as the app can read it.
    QTemporaryDir pictures;
    const QString photoPath = pictures.filePath(QStringLiteral("holiday.jpg"));
    // Wider than high on purpose, so that a centre crop gives 600 by 600 and the later check for
    // equal sides can tell a cropped photo from an untouched one. One flat colour keeps the middle
    // pixel the same wherever the crop falls.
    QImage holiday(900, 600, QImage::Format_RGB32);
    holiday.fill(QColor(0xE0, 0x70, 0x30));
    ASSERT_TRUE(holiday.save(photoPath, "JPEG", 90));
    // The chat folders are this app's own because the test later waits for the database file in
    // them to appear and then to go.
    MeApp me(MeApp::Options{.fileDialog = std::make_shared<ChosenFile>(photoPath), .ownChatFolders = true});
    ProviderContainer& container = me.app().container();

    // The photo, the name, the bio and the phone, saved at once.
    ASSERT_NE(me.openEditProfile(), nullptr);
    ASSERT_TRUE(me.app().click(QStringLiteral("choosePhoto")));
    // The preview appears some time after the click, once the picked file has been read, so saving
    // before this point could leave the photo out.
    ASSERT_TRUE(me.app().waitFor([&] { return me.app().shown(QStringLiteral("newPhoto")) != nullptr; }));
    me.app().type(QStringLiteral("name"), QStringLiteral("Ann Bold"));
    me.typeLines(QStringLiteral("bio"), QStringLiteral("Trail runner, early riser"));
    me.app().type(QStringLiteral("contactPhone"), QStringLiteral("+97688001122"));
    ASSERT_TRUE(me.app().click(QStringLiteral("save")));
    ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/home/me")));
    // Exactly one upload: the photo was sent once. It also makes the call to first() below valid.
    ASSERT_EQ(me.backend().media().uploads().size(), 1);

    // The server, the session and the settings' card agree.
    const QJsonObject served = runTask(container.read(apiClientProvider)->get(QStringLiteral("/v1/me")));
    // A copy, so the comparisons below keep looking at the account as it stood right after the
    // save.
    const UserAccount account = *me.account();
    EXPECT_EQ(served.value(QStringLiteral("displayName")).toString(), QStringLiteral("Ann Bold"));
    EXPECT_EQ(served.value(QStringLiteral("bio")).toString(), QStringLiteral("Trail runner, early riser"));
    EXPECT_EQ(served.value(QStringLiteral("contactPhone")).toString(), QStringLiteral("+97688001122"));
    EXPECT_EQ(account.displayName, QStringLiteral("Ann Bold"));
    EXPECT_EQ(account.contactPhone, QStringLiteral("+97688001122"));
    // An assertion that stops the test, because the next lines read through the optional.
    ASSERT_TRUE(account.avatar.has_value());
    EXPECT_EQ(served.value(QStringLiteral("avatar")).toObject().value(QStringLiteral("id")).toString(), account.avatar->id);
    EXPECT_EQ(account.avatar->id, me.backend().media().uploads().first().mediaId);
    // Only the user's own finished upload can be the photo.
    try {
        // The refusal arrives as an ApiError that runTask lets through. If the call returns, the
        // next statement records the failure instead.
        runTask(container.read(apiClientProvider)
                    ->patch(QStringLiteral("/v1/me"), std::nullopt, QJsonObject{{QStringLiteral("avatarMediaId"), QStringLiteral("m-nope")}}));
        ADD_FAILURE() << "a photo that is no upload was taken";
    } catch (const ApiError& refused) {
        EXPECT_EQ(refused.code(), QStringLiteral("INVALID_MEDIA"));
    }
    // The counters count the user's friends.
    const auto friendOf = me.backend().addUser({.email = QStringLiteral("bo@example.com"), .displayName = QStringLiteral("Bo")});
    // The friendship is made directly in the backend, without a request in the app, so the count
    // of 1 has to come from a fresh read of the profile.
    me.backend().people().befriend(me.userId(), friendOf.id);
    EXPECT_EQ(runTask(container.read(apiClientProvider)->get(QStringLiteral("/v1/me")))
                  .value(QStringLiteral("stats"))
                  .toObject()
                  .value(QStringLiteral("friends"))
                  .toInt(),
              1);

    me.openSettings(QStringLiteral("/home/me/settings?section=account"));
    EXPECT_EQ(me.text(QStringLiteral("settingsProfileName")), QStringLiteral("Ann Bold"));
    EXPECT_EQ(me.app().shown<ListSectionRow>(QStringLiteral("settingsDisplayName"))->valueLabel()->text(), QStringLiteral("Ann Bold"));
    // The card's avatar shows the uploaded photo: the picker's centre square of it.
    QWidget* card = me.app().shown(QStringLiteral("settingsProfileSummary"));
    ASSERT_NE(card, nullptr);
    auto* avatar = card->findChild<ProfileAvatar*>();
    ASSERT_NE(avatar, nullptr);
    // The picture is loaded after the card is shown, and shownPicture() is null until then.
    ASSERT_TRUE(me.app().waitFor([&] { return avatar->shownPicture() != nullptr; }));
    const QImage shown = *avatar->shownPicture();
    EXPECT_EQ(shown.width(), shown.height());
    const QColor middle = shown.pixelColor(shown.rect().center());
    // JPEG is lossy and the picture may be scaled on its way, so each channel may be off by 12:
    // red passes from 212 to 236 around 0xE0, which is 224.
    EXPECT_NEAR(middle.red(), 0xE0, 12);
    EXPECT_NEAR(middle.green(), 0x70, 12);
    EXPECT_NEAR(middle.blue(), 0x30, 12);

    // Hiding the online status.
    me.openSettings(QStringLiteral("/home/me/settings?section=privacy"));
    // The click goes to the switch at the end of the row, not to the row itself.
    QTest::mouseClick(me.app().shown<ListSectionRow>(QStringLiteral("settingsShowPresence"))->trailing(), Qt::LeftButton);
    ASSERT_TRUE(me.app().waitFor([&] { return !me.account()->showPresence; }));
    // The request carries the changed field alone, so flipping the switch can't write back an old
    // name or bio.
    EXPECT_EQ(me.patches().last(), (QJsonObject{{QStringLiteral("showPresence"), false}}));
    // The default of true makes a missing field fail the check. Without it, an answer that lacks
    // showPresence would read as false and pass.
    EXPECT_FALSE(runTask(container.read(apiClientProvider)->get(QStringLiteral("/v1/me"))).value(QStringLiteral("showPresence")).toBool(true));

    // The password link reaches the address.
    me.openSettings(QStringLiteral("/home/me/settings?section=account"));
    QTest::mouseClick(me.app().shown(QStringLiteral("settingsPassword")), Qt::LeftButton, {}, QPoint(20, 20));
    // The address is compared too, so a reset mail for another account would not end the wait.
    ASSERT_TRUE(me.app().waitFor([&] {
        for (const auto& mail : me.backend().identity().mails()) {
            if (mail.requestType == QStringLiteral("PASSWORD_RESET") && mail.email == MeApp::kEmail) {
                return true;
            }
        }
        return false;
    }));

    // A switch of the notifications list, which the wipe resets.
    me.openSettings(QStringLiteral("/home/me/settings?section=notifications"));
    QTest::mouseClick(me.app().shown<ListSectionRow>(QStringLiteral("settingsNotifyMissedCalls"))->trailing(), Qt::LeftButton);
    const std::shared_ptr<KeyValueStore> store = container.read(sharedPreferencesProvider);
    // The value must be stored before the deletion, or the later check that the key is gone would
    // pass without any wipe.
    ASSERT_TRUE(me.app().waitFor([&] { return store->getBool(QStringLiteral("settings.notifications.missedCalls")) == false; }));
    const QString databases = runTask(container.read(chatDatabaseFactoryProvider).databasesFolder());
    const QString database = QDir(databases).filePath(QStringLiteral("chat_%1.db").arg(me.userId()));
    // The same holds for the chat database: its absence at the end proves a deletion just because
    // it is seen here first.
    ASSERT_TRUE(me.app().waitFor([&] { return QFile::exists(database); }));

    // The deletion, through both questions.
    me.openSettings(QStringLiteral("/home/me/settings?section=account"));
    ASSERT_TRUE(me.app().click(QStringLiteral("settingsDeleteAccount")));
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteContinue")));
    // The dialog asks for the word in capitals; confirming comes after it is typed.
    me.typeInDialog(QStringLiteral("deleteWord"), QStringLiteral("DELETE"));
    ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteConfirm")));
    ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/sign-in")));
    EXPECT_NE(me.app().shown(QStringLiteral("SignInScreen")), nullptr);
    // The backend still knows the id after the deletion and reports it as deleted, so the account
    // can be looked up here.
    EXPECT_EQ(me.backend().accounts().statusOf(me.userId()), testbackend::UserStatus::deleted);
    // Seeing the sign-in screen doesn't prove that the local data is gone. The wipe is waited for
    // here, before the keychain and the store are checked.
    runTask(container.read(pendingWipeProvider)->future().wait(), 30s);
    EXPECT_FALSE(me.app().keychain().values.contains(QStringLiteral("refresh_token")));
    EXPECT_FALSE(store->contains(QStringLiteral("auth.me")));
    EXPECT_FALSE(store->contains(QStringLiteral("settings.notifications.missedCalls")));
    // The file is polled, not looked at once, so a removal that finishes a little later still
    // passes.
    EXPECT_TRUE(me.app().waitFor([&] { return !QFile::exists(database); }));
}

} // namespace
