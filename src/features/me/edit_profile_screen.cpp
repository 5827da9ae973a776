/*
 * Shows and saves the signed-in user's photo, name, bio and contact phone. The fields are filled
 * once from the account; after that, rebuild refreshes labels, photo and button states from the
 * members, and the handlers change those members and request a rebuild. A save validates the
 * fields, copies what it needs into a SaveInput and runs saveBody, which works without the screen
 * and leaves its findings in a shared SaveResult. Back on the screen, save stores the finished
 * upload and any phone limit for the next attempt, and leaves only on success. Picking a photo and
 * saving exclude each other through m_picking and the submit guard.
 */
#include "features/me/edit_profile_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/theme/app_style.h"
#include "core/theme/text_style.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/form_error_text.h"
#include "core/ui/image_source.h"
#include "core/ui/navigation.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "core/util/log.h"
#include "core/util/retry_wait_text.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/ui/profile_name_screen.h"
#include "features/me/bio_field.h"
#include "features/media/media_cache_manager.h"
#include "features/media/media_pickers.h"
#include "features/media/media_uploader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Longest bio, in code points.
constexpr qsizetype kMaxBioLength = 150;
// The key of the screen's cancel token.
const QString kCancelKey = u"profile-edit"_s;
// Diameter of the photo preview.
constexpr int kPhotoSize = 78;
// Widest the form grows.
constexpr int kColumnWidth = 560;

QString pick(const QWidget* context, const QString& english, const QString& mongolian) {
    return localizedText(context, english, mongolian);
}

// Starts empty; rebuild sets the text in the current language.
ThemedText* fieldLabel() {
    return new ThemedText(QString(), TextTheme::app().labelLarge.withWeight(QFont::Bold).withSize(13), PaletteRole::textPrimary);
}

// What one save hands back to the screen, which may be gone by then.
struct SaveResult {
    // Set as soon as the upload is done, even if the account update then fails, so that a retry
    // can reuse it.
    std::optional<QString> uploadedMediaId;
    bool rateLimited = false;
    // Stays empty when the server gave no wait, even if rateLimited is true.
    std::optional<QDateTime> phoneRetryAt;
};

// What one save works with, taken when it starts.
struct SaveInput {
    std::shared_ptr<MediaUploader> uploader;
    // Not owned, unlike the uploader and the clock, which the save keeps alive through its shared
    // pointers.
    SessionController* controller = nullptr;
    std::shared_ptr<Clock> clock;
    CancelToken cancelToken;
    std::optional<JpegImage> newPhoto;
    // The upload left by an earlier failed attempt; when present, the photo is not uploaded again.
    std::optional<QString> uploadedMediaId;
    QString name;
    QString bio;
    QString phone;
    bool removePhoto = false;
    // Decides whether a rate limit answer is put down to the phone number.
    bool phoneChanged = false;
};

// The save step: touches nothing of the screen, so it may run on after the screen went.
QCoro::Task<> saveBody(SaveInput input, std::shared_ptr<SaveResult> result) {
    std::optional<QString> mediaId = input.uploadedMediaId;
    // Skips the upload when no photo was picked or when an earlier attempt has already uploaded
    // this one.
    if (input.newPhoto && !mediaId) {
        mediaId = co_await input.uploader->uploadJpegBytes(input.newPhoto->bytes(), input.newPhoto->width(),
                                                           input.newPhoto->height(), input.cancelToken);
        // Stored before the update is sent, since everything after this point can fail or stop and
        // the id would be lost with the coroutine.
        result->uploadedMediaId = mediaId;
    }
    // The upload may finish although the screen was left meanwhile; the account must then stay as
    // it was.
    if (input.cancelToken.isCancelled()) {
        co_return;
    }
    ProfileUpdate update;
    update.displayName = input.name;
    update.bio = input.bio;
    update.contactPhone = input.phone;
    update.avatarMediaId = mediaId;
    // A new photo wins over a removal, so one update does not ask for both.
    update.removeAvatar = input.removePhoto && !mediaId;
    std::optional<ApiError> refused;
    try {
        co_await input.controller->updateProfile(std::move(update), input.cancelToken);
    } catch (const ApiError& error) {
        // Only ApiError is held back for a closer look; any other exception goes straight to the
        // caller.
        refused = error;
    }
    if (!refused) {
        co_return;
    }
    // The same refusal with an unchanged phone number is not a phone limit and is thrown on as it
    // came.
    if (input.phoneChanged && (refused->status() == 429 || refused->code() == u"RATE_LIMITED"_s)) {
        result->rateLimited = true;
        if (const auto& wait = refused->retryAfterUncapped()) {
            // Turns the wait into a point in time, so it stays right however late it is read: a
            // wait of 90 seconds received at 12:00:00 gives 12:01:30.
            result->phoneRetryAt = input.clock->now().addSecs(wait->count());
        }
        // Makes the submit count as failed; the details travel in result, which is filled before
        // the throw.
        throw PhoneChangeLimited();
    }
    throw *refused;
}

} // namespace

// Counts in UCS-4, so an emoji that takes two UTF-16 units counts as one character. Spaces at
// either end are free, and only spaces give 0.
qsizetype trimmedRuneCount(const std::optional<QString>& text) {
    return text.value_or(QString()).trimmed().toUcs4().size();
}

std::optional<QString> validateBio(const AppLocalizations& texts, const QString& bio) {
    // The limit itself is allowed: 150 code points pass and 151 are refused.
    if (trimmedRuneCount(bio) <= kMaxBioLength) {
        return std::nullopt;
    }
    return isMongolian(texts) ? u"Танилцуулга 150 тэмдэгтээс ихгүй байна"_s : u"Bio can be at most 150 characters"_s;
}

std::optional<QString> validateContactPhone(const AppLocalizations& texts, const QString& phone) {
    // Static, so the pattern is compiled once. "+97699112233" matches with a 9 and ten more
    // digits; "99112233" fails for the missing plus, and "+0123456789" for the leading 0.
    static const QRegularExpression international(u"^\\+[1-9][0-9]{7,14}$"_s);
    const QString trimmed = phone.trimmed();
    if (trimmed.isEmpty() || international.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    return isMongolian(texts) ? u"Утасны дугаарыг +97699112233 хэлбэрээр оруулна уу."_s
                              : u"Enter the phone number in +97699112233 format."_s;
}

EditProfileScreen::EditProfileScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"EditProfileScreen"_s);
    // Created before the controls, because the closing rebuildNow and the connection to its
    // changed signal both need it.
    m_guard = new SubmitGuard(this, container().read(timerFactoryProvider));
    // The callbacks below belong to the screen's own controls, which go with it.
    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] { leave(); }, RvIconButtonVariant::outlined);
    m_back->setObjectName(u"editProfileBack"_s);
    m_title = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary);
    m_title->setObjectName(u"editProfileTitle"_s);

    const std::shared_ptr<MediaCacheManager> mediaCache = container().read(mediaCacheManagerProvider);
    m_avatar = new ProfileAvatar(mediaCache, 0, QString(), kPhotoSize);
    m_avatar->setObjectName(u"profilePhoto"_s);
    m_newPhotoView = new UserAvatar(0, QString(), kPhotoSize);
    m_newPhotoView->setObjectName(u"newPhoto"_s);
    m_newPhotoView->hide();
    m_choosePhoto = new QPushButton;
    m_choosePhoto->setObjectName(u"choosePhoto"_s);
    setButtonVariant(m_choosePhoto, ButtonVariant::tonal);
    connect(m_choosePhoto, &QPushButton::clicked, this, [this] { detach(pickPhoto(), u"photo not picked"_s); });
    m_removePhotoButton = new QPushButton;
    m_removePhotoButton->setObjectName(u"removePhoto"_s);
    setButtonVariant(m_removePhotoButton, ButtonVariant::text);
    connect(m_removePhotoButton, &QPushButton::clicked, this, [this] { removePhoto(); });

    // Shared by the save button and by submitting the phone field, so both take the same path and
    // the same checks.
    const auto saveNow = [this] { detach(save(), u"profile not saved"_s); };
    m_nameLabel = fieldLabel();
    m_name = new FormTextField(u"name"_s);
    m_name->setAutofillHints({u"name"_s});
    m_name->setKeyboardAction(KeyboardAction::next);
    // The validators look up the language each time they run, so an error text follows a language
    // change.
    m_name->setValidator([this](const QString& value) { return validateProfileName(appLocalizationsOf(this), value); });
    // The avatar is drawn from the typed name, so each change of the field needs a rebuild.
    m_name->setOnChanged([this] { requestRebuild(); });
    m_bioLabel = fieldLabel();
    m_bio = new BioField(u"bio"_s);
    m_bio->setValidator([this](const QString& value) { return validateBio(appLocalizationsOf(this), value); });
    // Keeps the character counter in step with the text.
    m_bio->setOnChanged([this] { requestRebuild(); });
    m_phoneLabel = fieldLabel();
    m_phone = new FormTextField(u"contactPhone"_s);
    m_phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setValidator([this](const QString& value) { return validateContactPhone(appLocalizationsOf(this), value); });
    m_phone->setOnSubmitted(saveNow);
    m_phoneNote = new ThemedText(QString(), TextTheme::app().bodySmall, PaletteRole::textSecondary);
    m_phoneNote->setObjectName(u"contactPhoneNote"_s);
    m_phoneNote->setWordWrap(true);
    // The bio is not part of m_form; save validates it on its own.
    m_form.add(m_name);
    m_form.add(m_phone);
    m_error = new FormErrorText;
    m_save = new PrimaryActionButton(QString(), saveNow, u"save"_s);

    // Filled only here, with read and not watch: a later change of the account rebuilds the screen
    // but does not overwrite what the user has typed.
    if (const std::optional<UserAccount> account = signedInAccount(container().read(sessionControllerProvider))) {
        m_name->setText(account->displayName.value_or(QString()));
        m_bio->setText(account->bio.value_or(QString()));
        m_phone->setText(account->contactPhone.value_or(QString()));
    }

    auto* column = new QWidget;
    column->setObjectName(u"editProfileForm"_s);
    column->setMaximumWidth(kColumnWidth);
    auto* fields = new QVBoxLayout(column);
    fields->setContentsMargins(24, 24, 24, 24);
    fields->setSpacing(0);
    auto* photo = new QHBoxLayout;
    photo->addStretch(1);
    photo->addWidget(m_avatar);
    photo->addWidget(m_newPhotoView);
    photo->addStretch(1);
    fields->addLayout(photo);
    fields->addSpacing(8);
    auto* photoButtons = new QHBoxLayout;
    photoButtons->setSpacing(8);
    photoButtons->addStretch(1);
    photoButtons->addWidget(m_choosePhoto);
    photoButtons->addWidget(m_removePhotoButton);
    photoButtons->addStretch(1);
    fields->addLayout(photoButtons);
    for (const auto& [label, field] : {std::pair<QWidget*, QWidget*>(m_nameLabel, m_name), {m_bioLabel, m_bio}, {m_phoneLabel, m_phone}}) {
        fields->addSpacing(16);
        fields->addWidget(label);
        fields->addSpacing(6);
        fields->addWidget(field);
    }
    fields->addSpacing(6);
    fields->addWidget(m_phoneNote);
    fields->addSpacing(16);
    fields->addWidget(m_error);
    fields->addSpacing(8);
    fields->addWidget(m_save);
    fields->addStretch(1);

    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    // The form takes the width up to its maximum; the rest is shared on both sides.
    centred->addStretch(1);
    // The large stretch factor gives the form nearly all the width until its maximum stops it. In
    // a holder 1000 pixels wide the form gets 560 and each side 220.
    centred->addWidget(column, 100);
    centred->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"editProfileScroll"_s);
    scroll->setWidget(holder);
    // Lets the holder follow the width of the viewport; the form could not be centred otherwise.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 8);
    bar->setSpacing(12);
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(bar);
    page->addWidget(scroll, 1);

    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    // Must come last, since rebuild uses the controls created above without checking them.
    rebuildNow();
}

EditProfileScreen::~EditProfileScreen() {
    // Runs before the child widgets and members are destroyed, so the guard is shut down while the
    // rest of the screen still exists.
    m_guard->dispose();
}

bool EditProfileScreen::event(QEvent* event) {
    // The visible texts are set in rebuild, so one rebuild translates them all.
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void EditProfileScreen::rebuild() {
    // Watched so that the token lives, and is cancelled, with the screen.
    watch(screenCancelTokenProvider(kCancelKey));
    // Watched before the early return below, so a change of the session still causes a rebuild
    // when this one stops there.
    const std::optional<UserAccount> account = signedInAccount(watch(sessionControllerProvider));
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_title->setText(pick(this, u"Edit profile"_s, u"Профайл засах"_s));
    m_back->setToolTip(pick(this, u"Back"_s, u"Буцах"_s));

    const QString photoLabel = pick(this, u"Profile photo"_s, u"Профайл зураг"_s);
    // Exactly one of the two pictures is visible: the picked photo if there is one, else the
    // account's avatar.
    m_newPhotoView->setVisible(m_newPhoto.has_value());
    m_newPhotoView->setSemanticLabel(photoLabel);
    m_avatar->setVisible(!m_newPhoto);
    m_avatar->setColorNumber(account ? account->id : 0);
    m_avatar->setName(m_name->text());
    // A marked removal hides the account's photo at once, although nothing is sent before the
    // save.
    const bool showAccountPhoto = account && account->avatar && !m_removePhoto;
    m_avatar->setPhotoLink(showAccountPhoto ? account->avatar->id : QString(), showAccountPhoto ? QUrl(account->avatar->url) : QUrl());

    const bool idle = !m_guard->busy() && !m_picking;
    m_choosePhoto->setText(pick(this, u"Choose photo"_s, u"Зураг сонгох"_s));
    m_choosePhoto->setEnabled(idle);
    m_removePhotoButton->setText(pick(this, u"Remove photo"_s, u"Зураг арилгах"_s));
    // Hidden when there is nothing left to remove.
    m_removePhotoButton->setVisible(m_newPhoto || showAccountPhoto);
    m_removePhotoButton->setEnabled(idle);

    const QString nameLabel = pick(this, u"Name"_s, u"Нэр"_s);
    m_nameLabel->setText(nameLabel);
    m_name->lineEdit()->setAccessibleName(nameLabel);
    const QString bioLabel = pick(this, u"Bio"_s, u"Танилцуулга"_s);
    m_bioLabel->setText(bioLabel);
    m_bio->editor()->setAccessibleName(bioLabel);
    // Uses the same count as validateBio, so the counter and the error agree: "  hi " shows 2/150.
    m_bio->setCounterText(QString::number(trimmedRuneCount(m_bio->text())) + u"/150"_s);
    const QString phoneLabel = pick(this, u"Phone number"_s, u"Утасны дугаар"_s);
    m_phoneLabel->setText(phoneLabel);
    m_phone->lineEdit()->setAccessibleName(phoneLabel);
    m_phoneNote->setText(pick(this, u"Unverified number. It cannot be used to sign in and is only used for lookup."_s,
                              u"Баталгаажаагүй дугаар. Нэвтрэхэд ашиглахгүй бөгөөд зөвхөн хайлтад хэрэглэнэ."_s));

    showGuardError(m_error, *m_guard);
    m_save->setLabel(m_lastSaveFailed ? pick(this, u"Try again"_s, u"Дахин оролдох"_s) : pick(this, u"Save"_s, u"Хадгалах"_s));
    showGuardOn(m_save, *m_guard);
    // The guard knows nothing of photo picking, so the button is blocked for it separately.
    m_save->setActionEnabled(!m_picking);
}

QCoro::Task<> EditProfileScreen::pickPhoto() {
    if (m_picking || m_guard->busy()) {
        co_return;
    }
    // Set before the first suspension, so a second click or a save during the picking returns at
    // once.
    m_picking = true;
    requestRebuild();
    const std::shared_ptr<PhotoCropPicker> picker = read(photoCropPickerProvider);
    std::optional<JpegImage> photo;
    try {
        photo = co_await lifetime().guard(picker->pickAndCrop(pick(this, u"Crop photo"_s, u"Зураг тайрах"_s)));
    } catch (const LifetimeEnded&) {
        // Must pass through: the screen is gone, and the catch below would carry on and use its
        // members.
        throw;
    } catch (...) {
        logFailure(u"photo not picked"_s, std::current_exception());
        m_guard->setErrorText(pick(this, u"Couldn't open this photo. Choose another one."_s, u"Энэ зургийг нээж чадсангүй. Өөр зураг сонгоно уу"_s));
    }
    // Empty when nothing was picked or the picking failed; an earlier photo and its upload are
    // then kept.
    if (photo) {
        m_newPhoto = photo;
        m_newPhotoView->setPhoto(std::make_shared<MemoryImage>(photo->bytes()));
        // The stored id belongs to the previous photo; keeping it would make the save skip the
        // upload and send the old picture.
        m_uploadedMediaId.reset();
        m_removePhoto = false;
        m_guard->setErrorText(std::nullopt);
    }
    // Also reached after a failure, otherwise the photo buttons and the save would stay blocked.
    m_picking = false;
    requestRebuild();
}

// Drops a picked photo and marks the account's photo for removal in one step, so the old photo
// does not reappear. Picking another photo clears the mark.
void EditProfileScreen::removePhoto() {
    m_newPhoto.reset();
    m_uploadedMediaId.reset();
    m_removePhoto = true;
    requestRebuild();
}

QCoro::Task<> EditProfileScreen::save() {
    if (!m_guard->canSubmit() || m_picking) {
        co_return;
    }
    const bool fieldsValid = m_form.validate();
    // Both validations run before the result is judged, so the bio is checked even when the name
    // or the phone is already wrong.
    if (!m_bio->validate() || !fieldsValid) {
        co_return;
    }
    const std::optional<UserAccount> account = signedInAccount(read(sessionControllerProvider));
    const std::shared_ptr<Clock> clock = read(clockProvider);
    const QString phone = m_phone->text().trimmed();
    // An emptied field does not count as a change, nor do spaces around the same number, so
    // neither is held back by the phone limit.
    const bool phoneChanged = !phone.isEmpty() && phone != (account ? account->contactPhone.value_or(QString()) : QString());
    // Refuses without asking the server while the wait lasts. With the old number back in the
    // field, or once the time has passed, the save goes on.
    if (phoneChanged && m_phoneRetryAt && *m_phoneRetryAt > clock->now()) {
        m_lastSaveFailed = false;
        m_guard->setErrorText(phoneChangeLimitText());
        requestRebuild();
        co_return;
    }

    // Everything is copied before the first suspension, because saveBody may outlive the screen
    // and must not reach back into it.
    SaveInput input;
    input.uploader = read(mediaUploaderProvider);
    input.controller = &container().read(sessionControllerProvider.notifier());
    input.clock = clock;
    // The same key as in rebuild, whose watch ties the token to the screen; another key would give
    // a token that leaving does not cancel.
    input.cancelToken = read(screenCancelTokenProvider(kCancelKey));
    input.newPhoto = m_newPhoto;
    input.uploadedMediaId = m_uploadedMediaId;
    input.name = m_name->text();
    input.bio = m_bio->text();
    input.phone = m_phone->text();
    input.removePhoto = m_removePhoto;
    input.phoneChanged = phoneChanged;
    const auto result = std::make_shared<SaveResult>();
    // saveBody takes its arguments by value, so it does not depend on the lambda's captures once
    // started. The guard throws if the screen has gone, which keeps the lines below from touching
    // deleted members.
    const bool saved = co_await lifetime().guard(m_guard->submit([input, result] { return saveBody(input, result); }));

    // Taken over after a failure too, so that the next attempt skips the upload.
    if (result->uploadedMediaId) {
        m_uploadedMediaId = result->uploadedMediaId;
    }
    // A phone limit does not turn the button into "Try again", since repeating the same save would
    // be refused.
    m_lastSaveFailed = !saved && !result->rateLimited;
    if (result->rateLimited) {
        // Stored before the text is built, because phoneChangeLimitText reads it. An empty value
        // replaces an older time, and the next attempt then asks the server again.
        m_phoneRetryAt = result->phoneRetryAt;
        m_guard->setErrorText(phoneChangeLimitText());
    }
    requestRebuild();
    if (saved) {
        // Comes last, because leaving may end the screen.
        leave();
    }
}

QString EditProfileScreen::phoneChangeLimitText() {
    const AppLocalizations& texts = appLocalizationsOf(this);
    const bool mn = isMongolian(texts);
    std::optional<QString> wait;
    if (m_phoneRetryAt) {
        // Clamped to 0, as the time may already have passed when the text is built.
        const qint64 left = std::max<qint64>(0, read(clockProvider)->now().msecsTo(*m_phoneRetryAt));
        wait = retryWaitText(texts, std::chrono::milliseconds(left));
    }
    // Without a known wait, the text only says to try later.
    if (!wait) {
        return mn ? u"Өнөөдөр утасны дугаараа хэт олон удаа солилоо. Дараа дахин оролдоно уу. Одоогийн дугаараараа бусад "
                    u"өөрчлөлтөө хадгалж болно."_s
                  : u"You've changed your phone number too many times today. Please try again later. You can still save "
                    u"your other changes with your current number."_s;
    }
    return mn ? u"Өнөөдөр утасны дугаараа хэт олон удаа солилоо. "_s + *wait +
                    u" дахин оролдоно уу. Одоогийн дугаараараа бусад өөрчлөлтөө хадгалж болно."_s
              : u"You've changed your phone number too many times today. Try again "_s + *wait +
                    u". You can still save your other changes with your current number."_s;
}

void EditProfileScreen::leave() {
    const Navigation navigation = read(navigationProvider);
    // Falls back to the profile page when there is nothing to go back to or the pop does not
    // happen, so the user is not stuck here.
    if (!navigation.canPop() || !navigation.pop()) {
        navigation.go(u"/home/me"_s);
    }
}

} // namespace ravolin
