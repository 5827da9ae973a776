/*
 * Builds an app around a prepared test account and gives the profile tests short ways to act on
 * it. The constructor turns its options into overrides and a start hook, which stores the profile
 * before the app runs, and then signs in and waits for the chats. After that the open methods
 * navigate, the dialog and typing helpers act on what is showing, and patches() and uploadsBegun()
 * read the backend's record of requests. Helpers that navigate, click or type settle the app
 * before they return, so the caller sees the result of the action.
 */
#include "features/me/me_app.h"

#include "app/app_root.h"
#include "app/router/app_router.h"
#include "core/async/run_task.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/themed_text.h"
#include "features/auth/data/session_controller.h"
#include "core/async/cancel_token.h"
#include "features/me/edit_profile_screen.h"
#include "features/me/me_tab.h"
#include "features/media/media_uploader.h"
#include "posts/posts_area.h"
#include "features/me/settings_screen.h"
#include "features/media/desktop_file_dialog.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace ravolin::test {

// Encodes a real image and reads it back, so width, height and bytes agree as they would for a
// picked file.
JpegImage testJpeg(int side, QColor color) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return JpegImage::fromBytes(bytes);
}

// Photo and failure stay set after a pick, so the same answer is given until the test changes it.
// A failure wins over a photo.
QCoro::Task<std::optional<JpegImage>> ScriptedCropPicker::pickAndCrop(QString title) {
    // Noted before the failure is thrown, so failed picks are counted too.
    titles << title;
    if (failure) {
        // Thrown inside a coroutine, so it reaches the caller when the task is awaited, not at the
        // call.
        std::rethrow_exception(failure);
    }
    // A copy: QCoro moves from a named value it is given.
    co_return std::optional<JpegImage>(photo);
}

MeApp::MeApp(Options options) {
    AppUnderTest::Options appOptions;
    appOptions.size = options.size;
    appOptions.mongolian = options.mongolian;
    appOptions.dark = options.dark;
    appOptions.ownChatFolders = options.ownChatFolders;
    appOptions.overrides = std::move(options.overrides);
    // With a file dialog given, the app's own picker stays and just its dialog is replaced; the
    // scripted picker is then not used.
    if (options.fileDialog) {
        appOptions.overrides.push_back(fileDialogProvider.overrideWithValue(options.fileDialog));
    } else {
        appOptions.overrides.push_back(photoCropPickerProvider.overrideWithValue(std::static_pointer_cast<PhotoCropPicker>(picker)));
    }
    // True only for signedIn without passwordSignIn. When signedIn is false neither way applies
    // and the app starts signed out.
    const bool restore = options.signedIn && !options.passwordSignIn;
    // Works on the app it is handed, because m_app is assigned only once make_unique has returned.
    appOptions.beforeStart = [this, restore, profile = options.profile](AppUnderTest& app) {
        m_userId = app.backend().addSignInUser({.email = kEmail, .password = kPassword, .displayName = QStringLiteral("Ann Lee")}).id;
        QJsonObject fields{{QStringLiteral("bio"), QStringLiteral("Hiker")}, {QStringLiteral("contactPhone"), kPhone}};
        // Inserting replaces a field of the same name: a profile of {"bio": ""} empties the bio
        // and keeps the usual phone number.
        for (auto field = profile.begin(); field != profile.end(); ++field) {
            fields.insert(field.key(), field.value());
        }
        app.backend().accounts().updateProfile(m_userId, fields);
        if (restore) {
            // Stands in for an earlier run: the app finds a refresh token in its keychain at the
            // start.
            app.keychain().values.insert(QStringLiteral("refresh_token"), app.backend().issueSession(m_userId).refreshToken);
        }
    };
    m_app = std::make_unique<AppUnderTest>(std::move(appOptions));
    if (options.signedIn && options.passwordSignIn) {
        runTask(m_app->session().signInWithPassword(kEmail, kPassword));
    }
    if (options.signedIn) {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and can't
        // be used in a constructor.
        EXPECT_TRUE(m_app->waitForLocation(QStringLiteral("/home/chats")));
    }
}

// Bypasses the router, so the screen needs what a route would otherwise provide: a size, a
// background that hides what lies beneath, and a place on top of its siblings.
SettingsScreen* MeApp::placeSettings(std::optional<QString> section) {
    auto* root = m_app->window().findChild<AppRoot*>();
    auto* screen = new SettingsScreen(std::move(section), root);
    screen->setGeometry(root->rect());
    screen->setAutoFillBackground(true);
    screen->show();
    screen->raise();
    m_app->settle();
    return screen;
}

std::optional<UserAccount> MeApp::account() {
    return signedInAccount(m_app->state());
}

// Null when the route didn't lead to the editor, so callers can check the result before using it.
EditProfileScreen* MeApp::openEditProfile() {
    m_app->router().go(QStringLiteral("/home/me/edit"));
    m_app->settle();
    return qobject_cast<EditProfileScreen*>(m_app->shown(QStringLiteral("EditProfileScreen")));
}

SettingsScreen* MeApp::openSettings(const QString& location) {
    m_app->router().go(location);
    m_app->settle();
    return qobject_cast<SettingsScreen*>(m_app->shown(QStringLiteral("SettingsScreen")));
}

MeTab* MeApp::openMeTab() {
    m_app->router().go(QStringLiteral("/home/me"));
    m_app->settle();
    return qobject_cast<MeTab*>(m_app->shown(QStringLiteral("MeTab")));
}

// Uploads on the first call through the app's own uploader; later calls answer the remembered id.
QString MeApp::uploadPhoto() {
    if (m_photo.isEmpty()) {
        const JpegImage jpeg = testJpeg(48, QColor(0x2F, 0x7D, 0xC4));
        m_photo = runTask(m_app->container().read(mediaUploaderProvider)->uploadJpegBytes(jpeg.bytes(), jpeg.width(), jpeg.height(),
                                                                                           CancelToken()));
    }
    return m_photo;
}

// For example {2, 0} adds a post with two photos, then one with none. The photos all share one
// uploaded id.
void MeApp::addPosts(const QList<int>& mediaPerPost) {
    for (const int count : mediaPerPost) {
        QList<testbackend::PostUpload> media;
        for (int i = 0; i < count; ++i) {
            media.append(testbackend::PostUpload{uploadPhoto(), uploadPhoto()});
        }
        backend().posts().addPost(testbackend::NewPost{m_userId, QStringLiteral("A walk by the river"), QStringLiteral("FRIENDS"), media});
    }
}

// Includes requests that were answered with an error, so a failed save and its retry give two
// bodies.
QList<QJsonObject> MeApp::patches() const {
    QList<QJsonObject> bodies;
    for (const auto& request : m_app->backend().received(QStringLiteral("/v1/me"))) {
        if (request.method == QStringLiteral("PATCH")) {
            bodies << request.json();
        }
    }
    return bodies;
}

int MeApp::uploadsBegun() const {
    int count = 0;
    for (const auto& request : m_app->backend().received(QStringLiteral("/v1/media"))) {
        count += request.method == QStringLiteral("POST");
    }
    return count;
}

// Answers the panel and not the sheet around it, so lookups by name stay inside the dialog.
QWidget* MeApp::dialog() {
    ModalSheet* sheet = ModalSheet::current(&m_app->window());
    return sheet ? sheet->panel() : nullptr;
}

bool MeApp::clickInDialog(const QString& key) {
    QWidget* open = dialog();
    auto* button = open ? open->findChild<QAbstractButton*>(key) : nullptr;
    // A click on a disabled button would do nothing and go unnoticed, so the caller is told with
    // false.
    if (!button || !button->isEnabled()) {
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    m_app->settle();
    return true;
}

// Replaces the old text by real key presses, so the field reacts as it does to a user.
void MeApp::typeInDialog(const QString& key, const QString& text) {
    QWidget* open = dialog();
    auto* field = open ? open->findChild<QLineEdit*>(key) : nullptr;
    ASSERT_NE(field, nullptr) << key.toStdString();
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
    m_app->settle();
}

void MeApp::typeLines(const QString& key, const QString& text) {
    auto* field = m_app->shown<QPlainTextEdit>(key);
    ASSERT_NE(field, nullptr) << key.toStdString();
    field->setFocus();
    field->clear();
    // Inserted in one piece, so line breaks and characters of two UTF-16 units arrive whole.
    field->insertPlainText(text);
    m_app->settle();
}

// A hidden label and an empty one look the same here, so a test can wait for an error simply by
// waiting for text.
QString MeApp::text(const QString& key) {
    auto* label = m_app->shown<ThemedText>(key);
    return label ? label->text() : QString();
}

} // namespace ravolin::test
