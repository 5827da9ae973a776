/*
 * Drives the profile editor of a running app and compares what the user sees with what the backend
 * received. The first test is a table of walks: each gets a new MeApp and an open editor, runs its
 * steps, then its check. The evidence comes from patches(), uploadsBegun() and the texts on the
 * screen, and since answers arrive asynchronously, each walk waits for a visible sign before it
 * looks. The EditProfileRules tests at the end call the bio and phone rules directly, without an
 * app.
 */
#include "features/me/me_app.h"

#include "app/router/app_router.h"
#include "media/media_area.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/user_avatar.h"
#include "features/me/edit_profile_screen.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using testbackend::Fault;
using namespace std::chrono_literals;

namespace {

// Malformed JSON gives an empty object, so a typo in an expected body fails the comparison.
// Objects compare by content, so the order of the keys is free.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// The sentence between prefix and suffix depends on whether the backend said how long to wait.
const QString kLimitPrefix = QStringLiteral("You've changed your phone number too many times today. ");
const QString kLimitSuffix = QStringLiteral(" You can still save your other changes with your current number.");

Fault patchFault(Fault fault) {
    fault.method = QStringLiteral("PATCH");
    return fault;
}

// A 429 for the profile change; nullopt stands for an answer that names no waiting time.
Fault phoneLimit(std::optional<int> retryAfter) {
    Fault fault = patchFault(Fault::failing(QStringLiteral("/v1/me"), 429, QStringLiteral("RATE_LIMITED")));
    fault.retryAfterSeconds = retryAfter;
    return fault;
}

// One walk through the editor: the steps a user takes on it, then what must hold.
struct EditCase {
    const char* name;
    // Runs on a newly opened editor and has to end with a wait when the check depends on an
    // answer.
    std::function<void(MeApp& me, EditProfileScreen* screen)> steps;
    // May go on acting on the same app, for example saving again after a failure. The screen
    // pointer holds only as long as the editor stays open.
    std::function<void(MeApp& me, EditProfileScreen* screen)> check;
};

// Only clicks and doesn't wait for the answer. A failed ASSERT here leaves this helper but not the
// calling walk.
void save(MeApp& me) {
    ASSERT_TRUE(me.app().click(QStringLiteral("save")));
}

TEST(EditProfile, WhatASaveSendsAndWhatTheScreenShows) {
    // Lives outside the table because the walks that pick a photo capture it by reference.
    const JpegImage photo = testJpeg(64, QColor(0x33, 0x88, 0x55));
    const EditCase cases[] = {
        {"a save without change sends the three texts and nothing about the photo",
         [](MeApp& me, EditProfileScreen*) {
             // The outer spaces are trimmed before sending, which makes the name equal to the
             // stored one.
             me.app().type(QStringLiteral("name"), QStringLiteral("  Ann Lee  "));
             save(me);
         },
         [](MeApp& me, EditProfileScreen*) {
             // Saved: the screen is left for the tab below it.
             ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/home/me")));
             // The whole body is compared, so an avatarMediaId key of any value would fail. A
             // missing key leaves the photo alone, while null removes it.
             EXPECT_EQ(me.patches(), QList<QJsonObject>{parse(R"({"displayName": "Ann Lee", "bio": "Hiker", "contactPhone": "+97699112233"})")});
             EXPECT_EQ(me.uploadsBegun(), 0);
         }},
        {"a failed save and its retry upload the photo once",
         [&](MeApp& me, EditProfileScreen*) {
             // The app holds this same picker object, so the photo must be set before the click
             // that asks for it.
             me.picker->photo = photo;
             ASSERT_TRUE(me.app().click(QStringLiteral("choosePhoto")));
             ASSERT_TRUE(me.app().waitFor([&] { return me.app().shown(QStringLiteral("newPhoto")) != nullptr; }));
             // The fault is aimed at the PATCH, so the upload before it succeeds and only the save
             // fails.
             me.backend().failNext(patchFault(Fault::failing(QStringLiteral("/v1/me"), 500, QStringLiteral("INTERNAL"))));
             save(me);
             ASSERT_TRUE(me.app().waitFor([&] { return !me.text(QStringLiteral("formError")).isEmpty(); }));
         },
         [](MeApp& me, EditProfileScreen* screen) {
             EXPECT_EQ(me.text(QStringLiteral("formError")), QStringLiteral("Something went wrong. Please try again."));
             EXPECT_EQ(me.app().shown<PrimaryActionButton>(QStringLiteral("save"))->shownText(), QStringLiteral("Try again"));
             // The id outlives the failed save, which is what lets the retry go without a second
             // upload.
             EXPECT_TRUE(screen->uploadedMediaId().has_value());
             save(me);
             ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/home/me")));
             EXPECT_EQ(me.uploadsBegun(), 1);
             // The refused PATCH is in the list too: index 0 is the failed save, index 1 the
             // retry.
             ASSERT_EQ(me.patches().size(), 2);
             const QJsonValue sent = me.patches()[0].value(QStringLiteral("avatarMediaId"));
             EXPECT_TRUE(sent.isString());
             EXPECT_EQ(me.patches()[1].value(QStringLiteral("avatarMediaId")), sent);
             // The account now carries a signed link to that photo.
             ASSERT_TRUE(me.account()->avatar.has_value());
             EXPECT_EQ(me.account()->avatar->id, sent.toString());
             EXPECT_TRUE(me.account()->avatar->url.contains(QStringLiteral("sig=")));

             // The account's photo can be removed again.
             ASSERT_NE(me.openEditProfile(), nullptr);
             ASSERT_TRUE(me.app().click(QStringLiteral("removePhoto")));
             save(me);
             ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/home/me")));
             // A missing key would read as undefined, for which isNull() is false, so this proves
             // that an explicit null was sent.
             EXPECT_TRUE(me.patches().last().value(QStringLiteral("avatarMediaId")).isNull());
             EXPECT_FALSE(me.account()->avatar.has_value());
         }},
        {"a photo picked and then removed is sent as null and never uploaded",
         [&](MeApp& me, EditProfileScreen*) {
             me.picker->photo = photo;
             ASSERT_TRUE(me.app().click(QStringLiteral("choosePhoto")));
             ASSERT_TRUE(me.app().waitFor([&] { return me.app().shown(QStringLiteral("newPhoto")) != nullptr; }));
             ASSERT_TRUE(me.app().click(QStringLiteral("removePhoto")));
             // Nothing is left to remove now: the account has no photo and none is picked.
             EXPECT_EQ(me.app().shown(QStringLiteral("removePhoto")), nullptr);
             save(me);
             ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/home/me")));
         },
         [](MeApp& me, EditProfileScreen*) {
             // Picking alone uploads nothing; the upload belongs to the save.
             EXPECT_EQ(me.uploadsBegun(), 0);
             ASSERT_EQ(me.patches().size(), 1);
             EXPECT_TRUE(me.patches()[0].contains(QStringLiteral("avatarMediaId")));
             EXPECT_TRUE(me.patches()[0].value(QStringLiteral("avatarMediaId")).isNull());
         }},
        {"a bio of 151 code points is refused here, 150 with an astral character saves",
         [](MeApp& me, EditProfileScreen*) {
             // Two spaces, 150 letters and one emoji: after trimming that is 151 code points, one
             // over the limit, though the emoji takes two UTF-16 units.
             me.typeLines(QStringLiteral("bio"), QStringLiteral("  ") + QString(150, QLatin1Char('a')) + QStringLiteral("\U0001F600"));
             save(me);
         },
         [](MeApp& me, EditProfileScreen*) {
             EXPECT_EQ(me.text(QStringLiteral("bioError")), QStringLiteral("Bio can be at most 150 characters"));
             EXPECT_EQ(me.text(QStringLiteral("bioCounter")), QStringLiteral("151/150"));
             // Refused before any request, so the PATCH after the correction is the first one.
             EXPECT_TRUE(me.patches().isEmpty());
             // 149 letters and the emoji make 150 code points but 151 UTF-16 units, so a limit on
             // QString::size() would wrongly refuse this. The spaces at the end don't count.
             me.typeLines(QStringLiteral("bio"), QString(149, QLatin1Char('a')) + QStringLiteral("\U0001F600  "));
             EXPECT_EQ(me.text(QStringLiteral("bioCounter")), QStringLiteral("150/150"));
             save(me);
             ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/home/me")));
             EXPECT_EQ(me.patches().size(), 1);
         }},
        {"a phone change over the daily limit waits, while other changes and an emptied phone save",
         [](MeApp& me, EditProfileScreen*) {
             me.backend().failNext(phoneLimit(7200));
             me.app().type(QStringLiteral("contactPhone"), QStringLiteral("+97688001122"));
             save(me);
             // The request's arrival is not enough: the button must also have stopped being busy,
             // which shows that the answer was handled.
             ASSERT_TRUE(me.app().waitFor([&] { return me.patches().size() == 1 && !me.app().shown<PrimaryActionButton>(QStringLiteral("save"))->isBusy(); }));
         },
         [](MeApp& me, EditProfileScreen* screen) {
             // 7200 seconds are worded as 2 hours.
             const QString limit = kLimitPrefix + QStringLiteral("Try again in about 2 hours.") + kLimitSuffix;
             EXPECT_EQ(me.text(QStringLiteral("formError")), limit);
             // Not a failure to retry, and no countdown: the button still saves.
             auto* button = me.app().shown<PrimaryActionButton>(QStringLiteral("save"));
             // After a 500 the same button reads "Try again".
             EXPECT_EQ(button->shownText(), QStringLiteral("Save"));
             EXPECT_TRUE(button->canPress());
             // The time until which a changed number is held back; the second save below is
             // refused because of it.
             ASSERT_TRUE(screen->phoneRetryAt().has_value());

             // The same change again is refused here, without a request.
             save(me);
             EXPECT_EQ(me.patches().size(), 1);
             EXPECT_EQ(me.text(QStringLiteral("formError")), limit);

             // Emptying the number is no phone change: it goes, as an empty text.
             me.app().type(QStringLiteral("contactPhone"), QString());
             me.typeLines(QStringLiteral("bio"), QStringLiteral("Trail runner"));
             save(me);
             ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/home/me")));
             // Only the first attempt and this save reached the backend; the one refused on the
             // screen left no trace.
             ASSERT_EQ(me.patches().size(), 2);
             EXPECT_EQ(me.patches()[1], parse(R"({"displayName": "Ann Lee", "bio": "Trail runner", "contactPhone": ""})"));
             EXPECT_EQ(me.account()->contactPhone, QString());
         }},
        {"without a retry-after the limit asks to try later and holds nothing back",
         [](MeApp& me, EditProfileScreen*) {
             me.backend().failNext(phoneLimit(std::nullopt));
             me.app().type(QStringLiteral("contactPhone"), QStringLiteral("+97688001122"));
             save(me);
             ASSERT_TRUE(me.app().waitFor([&] { return me.patches().size() == 1 && !me.app().shown<PrimaryActionButton>(QStringLiteral("save"))->isBusy(); }));
         },
         [](MeApp& me, EditProfileScreen* screen) {
             EXPECT_EQ(me.text(QStringLiteral("formError")), kLimitPrefix + QStringLiteral("Please try again later.") + kLimitSuffix);
             // With no time known there is nothing to wait for, so the same number may be sent
             // again at once.
             EXPECT_FALSE(screen->phoneRetryAt().has_value());
             save(me);
             ASSERT_TRUE(me.app().waitForLocation(QStringLiteral("/home/me")));
             // The fault covered one request only, so the second save goes through and the new
             // number is stored.
             EXPECT_EQ(me.patches().size(), 2);
             EXPECT_EQ(me.account()->contactPhone, QStringLiteral("+97688001122"));
         }},
        {"closing the screen while the photo uploads sends no change",
         [&](MeApp& me, EditProfileScreen*) {
             me.picker->photo = photo;
             ASSERT_TRUE(me.app().click(QStringLiteral("choosePhoto")));
             ASSERT_TRUE(me.app().waitFor([&] { return me.app().shown(QStringLiteral("newPhoto")) != nullptr; }));
             me.backend().failNext(Fault::delayed(QStringLiteral("/v1/media"), 5s));
             save(me);
             // The upload must be under way before the screen is left, or the walk would only test
             // leaving an idle editor.
             ASSERT_TRUE(me.app().waitFor([&] { return me.uploadsBegun() == 1; }));
             me.app().router().go(QStringLiteral("/home/me"));
             me.app().settle();
         },
         [](MeApp& me, EditProfileScreen*) {
             // The editor is gone, so the check leaves its screen parameter unnamed and looks the
             // screen up by name instead.
             EXPECT_EQ(me.app().shown(QStringLiteral("EditProfileScreen")), nullptr);
             // Six seconds pass the five of the delay, so the held answer is released.
             me.app().time().advance(6s);
             ASSERT_TRUE(me.app().waitFor([&] { return me.backend().heldAnswers() == 0; }));
             // A change would follow the upload's answer within moments on this loopback.
             EXPECT_FALSE(waitUntil([&] {
                 me.app().settle();
                 return !me.patches().isEmpty();
             }, 1s));
             // An upload was begun, yet the backend has none on its list, so the work stopped with
             // the screen.
             EXPECT_TRUE(me.backend().media().uploads().isEmpty());
         }},
    };
    // A new app for each walk, so requests, faults and the stored profile don't leak into the next
    // one.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeApp me;
        EditProfileScreen* screen = me.openEditProfile();
        ASSERT_NE(screen, nullptr);
        c.steps(me, screen);
        c.check(me, screen);
    }
}

TEST(EditProfile, TheFieldsStartFromTheAccountAndTheAvatarFollowsTheTypedName) {
    MeApp me;
    me.openEditProfile();
    EXPECT_EQ(me.app().shown<QLineEdit>(QStringLiteral("name"))->text(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(me.app().shown<QPlainTextEdit>(QStringLiteral("bio"))->toPlainText(), QStringLiteral("Hiker"));
    EXPECT_EQ(me.app().shown<QLineEdit>(QStringLiteral("contactPhone"))->text(), MeApp::kPhone);
    // "Hiker" has five letters, so the counter is already right before any typing.
    EXPECT_EQ(me.text(QStringLiteral("bioCounter")), QStringLiteral("5/150"));
    // No photo on the account and none picked: nothing to remove.
    EXPECT_EQ(me.app().shown(QStringLiteral("removePhoto")), nullptr);
    me.app().type(QStringLiteral("name"), QStringLiteral("Bo Dorj"));
    // Follows the field itself; nothing has been saved yet.
    EXPECT_EQ(me.app().shown<UserAvatar>(QStringLiteral("profilePhoto"))->name(), QStringLiteral("Bo Dorj"));
}

TEST(EditProfile, APhotoThatCannotBeOpenedIsToldAndACancelledPickChangesNothing) {
    MeApp me;
    me.openEditProfile();
    me.picker->failure = std::make_exception_ptr(StateError(QStringLiteral("unreadable")));
    // Has to exist before the click, so that it is listening when the failure is logged.
    LogCapture log;
    ASSERT_TRUE(me.app().click(QStringLiteral("choosePhoto")));
    ASSERT_TRUE(me.app().waitFor([&] { return !me.text(QStringLiteral("formError")).isEmpty(); }));
    EXPECT_EQ(me.text(QStringLiteral("formError")), QStringLiteral("Couldn't open this photo. Choose another one."));
    EXPECT_TRUE(log.contains(QStringLiteral("photo not picked (StateError)")));
    EXPECT_EQ(me.picker->titles, QStringList{QStringLiteral("Crop photo")});

    // With no failure and no photo set, the picker answers nothing, which is how a cancelled pick
    // looks.
    me.picker->failure = nullptr;
    ASSERT_TRUE(me.app().click(QStringLiteral("choosePhoto")));
    // The second title shows that the pick began, and the enabled button that it ended. Without
    // the latter the checks below could pass while the pick was still running.
    ASSERT_TRUE(me.app().waitFor([&] { return me.picker->titles.size() == 2 && me.app().shown<QPushButton>(QStringLiteral("choosePhoto"))->isEnabled(); }));
    EXPECT_EQ(me.app().shown(QStringLiteral("newPhoto")), nullptr);
    EXPECT_EQ(me.app().shown(QStringLiteral("removePhoto")), nullptr);
}

TEST(EditProfileRules, TheBioCountsCodePointsOfTheTrimmedText) {
    AppLocalizationsEn texts;
    struct Case {
        QString bio;
        // Code points left after trimming, the number that the limit of 150 applies to.
        qsizetype count;
        bool valid;
    };
    const Case cases[] = {
        {QString(), 0, true},
        {QStringLiteral("   "), 0, true},
        {QString(150, QLatin1Char('x')), 150, true},
        {QString(151, QLatin1Char('x')), 151, false},
        // Two UTF-16 units, one code point.
        {QString(149, QLatin1Char('x')) + QStringLiteral("\U0001F600"), 150, true},
        {QString(150, QLatin1Char('x')) + QStringLiteral("\U0001F600"), 151, false},
        {QStringLiteral("  ") + QString(150, QLatin1Char('x')) + QStringLiteral("\n "), 150, true},
    };
    for (const Case& c : cases) {
        // The size is printed on failure to tell the cases apart, as most are long runs of one
        // letter.
        EXPECT_EQ(trimmedRuneCount(c.bio), c.count) << c.bio.size();
        EXPECT_EQ(!validateBio(texts, c.bio).has_value(), c.valid) << c.bio.size();
    }
    // An absent bio counts like an empty one.
    EXPECT_EQ(trimmedRuneCount(std::nullopt), 0);
    EXPECT_EQ(validateBio(AppLocalizationsMn(), QString(151, QLatin1Char('x'))), QStringLiteral("Танилцуулга 150 тэмдэгтээс ихгүй байна"));
}

TEST(EditProfileRules, APhoneNumberIsEmptyOrInInternationalForm) {
    AppLocalizationsEn texts;
    struct Case {
        const char* phone;
        bool valid;
    };
    // A valid number is a plus, a first digit other than 0, and 8 to 15 digits in all. Outer
    // spaces are forgiven, inner ones are not.
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {"+97699112233", true},
        {" +97699112233 ", true},
        {"97699112233", false},
        {"+07699112233", false},
        // A plus and 8 digits, the fewest; 15, the most.
        {"+12345678", true},
        {"+1234567", false},
        {"+123456789012345", true},
        {"+1234567890123456", false},
        {"+976 9911 2233", false},
        {"+9769911223a", false},
    };
    for (const Case& c : cases) {
        // The validator answers an error message or nothing, so having no value means valid.
        EXPECT_EQ(!validateContactPhone(texts, QString::fromLatin1(c.phone)).has_value(), c.valid) << c.phone;
    }
    EXPECT_EQ(validateContactPhone(texts, QStringLiteral("99112233")), QStringLiteral("Enter the phone number in +97699112233 format."));
    EXPECT_EQ(validateContactPhone(AppLocalizationsMn(), QStringLiteral("99112233")),
              QStringLiteral("Утасны дугаарыг +97699112233 хэлбэрээр оруулна уу."));
}

} // namespace
