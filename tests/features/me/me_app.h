#pragma once

#include "e2e/app_under_test.h"
#include "features/media/media_pickers.h"
#include "platform/file_dialog.h"

#include <QJsonObject>
#include <QList>
#include <memory>
#include <optional>

namespace ravolin {
class EditProfileScreen;
class MeTab;
class SettingsScreen;
} // namespace ravolin

namespace ravolin::test {

// A square JPEG of side px in one colour, read as the picker would hand it over.
JpegImage testJpeg(int side, QColor color);

// The photo picker of the profile screens: answers the photo it holds, nothing (the
// user cancelled) or its failure, and counts the picks.
class ScriptedCropPicker final : public PhotoCropPicker {
public:
    QCoro::Task<std::optional<JpegImage>> pickAndCrop(QString title) override;

    std::optional<JpegImage> photo;
    std::exception_ptr failure;
    QStringList titles;
};

// The whole app against the test backend, signed in with a password as Ann Lee (bio
// "Hiker", phone +97699112233), with the photo picker in the test's hands.
class MeApp {
public:
    struct Options {
        QSize size{900, 760};
        bool mongolian = false;
        bool dark = false;
        std::vector<Override> overrides;
        // Signed in with the password (the identity then has a password); false: the
        // session of an earlier run is restored, without the identity.
        bool passwordSignIn = true;
        bool signedIn = true;
        // The open dialog of the real photo picker; none: the scripted picker serves.
        std::shared_ptr<FileDialog> fileDialog;
        // The chat databases in a folder of the test's own.
        bool ownChatFolders = false;
        // Fields of Ann's profile stored in place of the usual ones before she signs in.
        QJsonObject profile;
    };

    static inline const QString kEmail = QStringLiteral("ann@example.com");
    static inline const QString kPassword = QStringLiteral("harbour7light");
    static inline const QString kPhone = QStringLiteral("+97699112233");

    MeApp() : MeApp(Options{}) {}
    explicit MeApp(Options options);

    AppUnderTest& app() { return *m_app; }
    testbackend::TestBackend& backend() { return m_app->backend(); }
    qint64 userId() const { return m_userId; }
    // The account as the session holds it now.
    std::optional<UserAccount> account();

    // Goes to location and answers the screen it shows.
    EditProfileScreen* openEditProfile();
    SettingsScreen* openSettings(const QString& location = QStringLiteral("/home/me/settings"));
    MeTab* openMeTab();

    // One photo of Ann's as the backend keeps it (uploaded once); posts may share it.
    QString uploadPhoto();
    // Posts of Ann's, each with the given number of photos, the last one newest.
    void addPosts(const QList<int>& mediaPerPost);
    // A settings screen of its own over the whole window, whatever the session; the
    // test deletes it.
    SettingsScreen* placeSettings(std::optional<QString> section);

    // The bodies of the account's PATCH requests, oldest first.
    QList<QJsonObject> patches() const;
    // Uploads begun (POST /v1/media).
    int uploadsBegun() const;

    // The open dialog or sheet, null when none shows.
    QWidget* dialog();
    // Clicks the control named key in the open dialog; false when there is none or it is disabled.
    bool clickInDialog(const QString& key);
    // Types into the field named key of the open dialog.
    void typeInDialog(const QString& key, const QString& text);
    // Types into a field of several lines.
    void typeLines(const QString& key, const QString& text);
    // The text of the visible label named key; empty when none shows.
    QString text(const QString& key);

    std::shared_ptr<ScriptedCropPicker> picker = std::make_shared<ScriptedCropPicker>();

private:
    std::unique_ptr<AppUnderTest> m_app;
    qint64 m_userId = 0;
    QString m_photo;
};

} // namespace ravolin::test
