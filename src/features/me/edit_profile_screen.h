#pragma once

#include "core/state/consumer_widget.h"
#include "core/util/error.h"
#include "features/auth/ui/form_text_field.h"
#include "features/media/jpeg_image.h"

#include <QCoroTask>
#include <QDateTime>
#include <optional>

class QPushButton;

namespace ravolin {

class AppLocalizations;
class BioField;
class FormErrorText;
class PrimaryActionButton;
class ProfileAvatar;
class RvIconButton;
class SubmitGuard;
class ThemedText;
class UserAvatar;

// The number of Unicode code points of text once trimmed; none counts as empty.
qsizetype trimmedRuneCount(const std::optional<QString>& text);

// None while the bio has at most 150 code points once trimmed, else the error text.
std::optional<QString> validateBio(const AppLocalizations& texts, const QString& bio);

// None for an empty number or one in international form ("+" and 8 to 15 digits, the
// first not 0) once trimmed, else the error text.
std::optional<QString> validateContactPhone(const AppLocalizations& texts, const QString& phone);

// The server refused a change of the phone number for its daily limit.
class PhoneChangeLimited : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("PhoneChangeLimited"); }
};

// "/home/me/edit": the signed-in user changes the photo, the name, the bio and the
// contact phone. Saving uploads a newly picked photo at most once (a failed save keeps
// the upload for the next attempt), sends one change of the account and leaves the
// screen. A phone change the server refuses for its daily limit is remembered with
// its wait while the screen lives, and further phone changes are refused here until
// then; other changes still save. Leaving the screen cancels what it has in flight,
// and a save whose upload had finished sends nothing.
class EditProfileScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit EditProfileScreen(QWidget* parent);
    ~EditProfileScreen() override;

    QCoro::Task<> save();
    QCoro::Task<> pickPhoto();
    void removePhoto();

    const std::optional<JpegImage>& newPhoto() const { return m_newPhoto; }
    const std::optional<QString>& uploadedMediaId() const { return m_uploadedMediaId; }
    const std::optional<QDateTime>& phoneRetryAt() const { return m_phoneRetryAt; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    QString phoneChangeLimitText();
    void leave();

    SubmitGuard* m_guard;
    FormFields m_form;
    std::optional<JpegImage> m_newPhoto;
    std::optional<QString> m_uploadedMediaId;
    bool m_removePhoto = false;
    bool m_picking = false;
    bool m_lastSaveFailed = false;
    std::optional<QDateTime> m_phoneRetryAt;

    RvIconButton* m_back;
    ThemedText* m_title;
    ProfileAvatar* m_avatar;
    UserAvatar* m_newPhotoView;
    QPushButton* m_choosePhoto;
    QPushButton* m_removePhotoButton;
    ThemedText* m_nameLabel;
    FormTextField* m_name;
    ThemedText* m_bioLabel;
    BioField* m_bio;
    ThemedText* m_phoneLabel;
    FormTextField* m_phone;
    ThemedText* m_phoneNote;
    FormErrorText* m_error;
    PrimaryActionButton* m_save;
};

} // namespace ravolin
