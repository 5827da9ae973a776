// Screenshots of the me tab (incomplete on each of its tabs, complete, in a wide window),
// the profile editor, the settings (the list of sections, each section,
// the two panes of a wide window) and both deletion questions, light and dark, English
// and Mongolian, saved under the screenshot folder ("me-" + screen + size + theme +
// language) for review.
#include "features/me/me_app.h"

#include "core/async/run_task.h"
#include "features/auth/data/profile_update.h"
#include "features/auth/data/session_controller.h"
#include "features/me/me_tab.h"
#include "features/me/settings_screen.h"
#include "features/media/media_image_view.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// The parts are filled in one pass, so a percent sign in the screen's name would not be replaced
// again. The editor in a narrow, light, English window gives "me-edit-narrow-light-en". Two shots
// with the same four parts would share one name.
QString shotName(const QString& screen, bool wide, bool dark, bool mongolian) {
    return QStringLiteral("me-%1-%2-%3-%4")
        .arg(screen, wide ? QStringLiteral("wide") : QStringLiteral("narrow"), dark ? QStringLiteral("dark") : QStringLiteral("light"),
             mongolian ? QStringLiteral("mn") : QStringLiteral("en"));
}

// A shot that holds more than one colour: something was drawn.
bool drawn(const QString& path) {
    // A missing file and one that can't be decoded both load as a null image, which counts as not
    // drawn.
    const QImage image(path);
    if (image.isNull()) {
        return false;
    }
    // The reference is the pixel at half the width and a third of the height: (230, 300) in a 460
    // by 900 image.
    const QRgb first = image.pixel(image.width() / 2, image.height() / 3);
    // Every seventh pixel in both directions is enough to find a drawn screen and keeps the scan
    // short: 66 columns by 129 rows for 460 by 900. The first pixel that differs ends it.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != first) {
                return true;
            }
        }
    }
    return false;
}

// Each of the four looks gets a fresh app, taken through the narrow shots first and then resized
// for the wide ones. The files are checked after all looks are done.
TEST(MeScreensGallery, TheEditorTheSettingsAndTheDeletionQuestionsInEveryLook) {
    QStringList saved;
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            SCOPED_TRACE(shotName(QStringLiteral("look"), false, dark, mongolian).toStdString());
            MeApp me(MeApp::Options{.size = QSize(460, 900), .mongolian = mongolian, .dark = dark});
            // The wide flag goes into the file name and nothing else. The caller has to resize the
            // window before passing true.
            const auto shot = [&](const QString& screen, bool wide) {
                saved << me.app().screenshot(shotName(screen, wide, dark, mongolian));
            };

            ASSERT_NE(me.openEditProfile(), nullptr);
            shot(QStringLiteral("edit"), false);
            // The picker hands out this photo when it is opened, so it is set before the click.
            me.picker->photo = testJpeg(240, QColor(0x2F, 0x7D, 0xC4));
            ASSERT_TRUE(me.app().click(QStringLiteral("choosePhoto")));
            ASSERT_TRUE(me.app().waitFor([&] { return me.app().shown(QStringLiteral("newPhoto")) != nullptr; }));
            me.app().type(QStringLiteral("contactPhone"), QStringLiteral("99112233"));
            ASSERT_TRUE(me.app().click(QStringLiteral("save")));
            shot(QStringLiteral("edit-picked-invalid"), false);

            ASSERT_NE(me.openSettings(), nullptr);
            shot(QStringLiteral("settings-list"), false);
            for (const SettingsSection section : settingsSections()) {
                ASSERT_NE(me.openSettings(settingsSectionLocation(section)), nullptr);
                shot(QStringLiteral("settings-") + settingsSectionName(section), false);
            }

            // The same app grows from 460 to 1280 pixels, so the wide shots also cover the change
            // of layout in a running window.
            me.app().resize(QSize(1280, 820));
            for (const SettingsSection section : {SettingsSection::account, SettingsSection::notifications, SettingsSection::appearance}) {
                SettingsScreen* settings = me.openSettings(settingsSectionLocation(section));
                ASSERT_NE(settings, nullptr);
                // Without this check a window that stayed in the narrow layout would still be
                // saved under a wide name.
                ASSERT_EQ(settings->layout(), SettingsScreen::Layout::wide);
                shot(QStringLiteral("settings-") + settingsSectionName(section), true);
            }
            // The loop ended on the appearance section, while the delete button belongs to the
            // account section.
            me.openSettings(settingsSectionLocation(SettingsSection::account));
            ASSERT_TRUE(me.app().click(QStringLiteral("settingsDeleteAccount")));
            shot(QStringLiteral("delete-warning"), true);
            ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteContinue")));
            me.typeInDialog(QStringLiteral("deleteWord"), mongolian ? QStringLiteral("") : QStringLiteral("dele"));
            shot(QStringLiteral("delete-confirm"), true);
            // Cancelling closes the second question, so the account is still there when the app
            // goes away.
            ASSERT_TRUE(me.clickInDialog(QStringLiteral("deleteCancel")));
        }
    }
    for (const QString& path : saved) {
        // Expectations, not assertions: one bad shot doesn't hide the others, and the path tells
        // which it was.
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_TRUE(drawn(path)) << path.toStdString();
    }
}

// Until every picture in sight has come (or failed).
bool picturesLoaded(MeApp& me) {
    // Hidden pictures are skipped because they are not in the shot. A failed picture is no longer
    // loading, so it doesn't hold up the wait, and a window without pictures passes at once.
    return me.app().waitFor([&] {
        for (MediaImageView* picture : me.app().window().findChildren<MediaImageView*>()) {
            if (picture->isVisible() && picture->phase() == MediaImageView::Phase::loading) {
                return false;
            }
        }
        return true;
    });
}

TEST(MeScreensGallery, TheMeTabOnEachTabIncompleteAndCompleteInEveryLook) {
    QStringList saved;
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            SCOPED_TRACE(shotName(QStringLiteral("tab"), false, dark, mongolian).toStdString());
            MeApp me(MeApp::Options{.size = QSize(480, 1500), .mongolian = mongolian, .dark = dark});
            const auto shot = [&](const QString& screen, bool wide) {
                saved << me.app().screenshot(shotName(screen, wide, dark, mongolian));
            };
            // Media counts of four posts, nine items in all. That is more than the two posts and
            // seven media the previews show, so both tabs have a See all button.
            me.addPosts({3, 0, 2, 4});
            MeTab* tab = me.openMeTab();
            ASSERT_NE(tab, nullptr);
            // The button needs the loaded list, so waiting for it keeps a loading state out of the
            // first shot.
            ASSERT_TRUE(me.app().waitFor([&] { return me.app().shown<QWidget>(QStringLiteral("profileSeeAll")) != nullptr; }));
            ASSERT_TRUE(picturesLoaded(me));
            shot(QStringLiteral("tab-incomplete-posts"), false);
            tab->selectTab(ProfileTab::media);
            ASSERT_TRUE(picturesLoaded(me));
            shot(QStringLiteral("tab-incomplete-media"), false);
            tab->selectTab(ProfileTab::about);
            me.app().settle();
            shot(QStringLiteral("tab-incomplete-about"), false);

            // The photo is the one thing the profile lacked. runTask returns when the update is
            // done, so the shots that follow show the complete profile.
            runTask(me.app().session().updateProfile(ProfileUpdate{.avatarMediaId = me.uploadPhoto()}, std::nullopt));
            tab->selectTab(ProfileTab::media);
            ASSERT_TRUE(picturesLoaded(me));
            shot(QStringLiteral("tab-complete-media"), false);
            me.app().resize(QSize(1280, 1500));
            tab->selectTab(ProfileTab::posts);
            ASSERT_TRUE(picturesLoaded(me));
            shot(QStringLiteral("tab-complete-posts"), true);
        }
    }
    for (const QString& path : saved) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_TRUE(drawn(path)) << path.toStdString();
    }
}

} // namespace
