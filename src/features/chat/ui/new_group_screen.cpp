/*
 * Runs the screen that makes a group: choosing people, then naming the group and optionally giving
 * it a photo. The constructor builds both steps at once in a stack, and showStep() only switches
 * between them, so choices and input survive going back. State lives in the members and the submit
 * guard; handlers change it and ask for a rebuild, and rebuild() carries it to the widgets.
 * create() checks the name, takes what it needs from the screen, then uploads the photo and
 * creates the group inside the guard, whose busy state locks the controls meanwhile. On success it
 * opens the new room; a failure shows in the form's error line.
 */
#include "features/chat/ui/new_group_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_client.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/form_error_text.h"
#include "core/ui/loading_view.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/navigation.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/group_name_field.h"
#include "features/chat/ui/group_photo_button.h"
#include "features/chat/ui/group_rules.h"
#include "features/chat/ui/member_picker.h"
#include "features/media/media_cache_manager.h"
#include "features/media/media_pickers.h"
#include "features/media/media_uploader.h"
#include "features/people/people_api.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The key of the screen's cancel token.
const QString kCancelKey = u"new-group"_s;
// Diameter of the photo circle.
constexpr int kPhotoSize = 78;
// Widest the second step's form grows.
constexpr int kFormWidth = 480;

} // namespace

NewGroupScreen::NewGroupScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"NewGroupScreen"_s);
    m_guard = new SubmitGuard(this, container().read(timerFactoryProvider));
    // The callbacks below belong to the screen's own controls, which go with it.
    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] {
        if (m_secondStep) {
            showStep(false);
        } else {
            read(navigationProvider).go(u"/home/chats"_s);
        }
    }, RvIconButtonVariant::outlined, this);
    m_back->setObjectName(u"newGroupBack"_s);
    m_title = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary, this);
    m_title->setObjectName(u"newGroupTitle"_s);
    m_selectedCount = new ThemedText(QString(), TextStyle(12, QFont::DemiBold), PaletteRole::textSecondary, this);
    m_selectedCount->setObjectName(u"selectedCount"_s);
    m_next = dialogButton(QString(), u"nextStep"_s, AppPalette::of(this).accent, this);
    connect(m_next, &QPushButton::clicked, this, [this] { showStep(true); });

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_title);
    titles->addWidget(m_selectedCount);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 8);
    bar->setSpacing(12);
    bar->addWidget(m_back);
    bar->addLayout(titles, 1);
    bar->addWidget(m_next);

    m_loading = new LoadingView;
    m_picker = new MemberPicker(container().read(mediaCacheManagerProvider));
    // The people step is a stack of its own, holding the loading view and the picker. rebuild()
    // reaches it as the parent of m_loading, so m_loading has to stay a direct page of it.
    auto* firstStep = new QStackedWidget;
    firstStep->setObjectName(u"peopleStep"_s);
    firstStep->addWidget(m_loading);
    firstStep->addWidget(m_picker);
    auto* firstPadding = new QWidget;
    auto* firstColumn = new QVBoxLayout(firstPadding);
    firstColumn->setContentsMargins(16, 0, 16, 8);
    firstColumn->addWidget(firstStep);
    m_steps = new QStackedWidget(this);
    m_steps->addWidget(firstPadding);
    // The second step is built before the first rebuild, which already writes to its fields even
    // though the first step is showing.
    m_steps->addWidget(buildSecondStep());

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(bar);
    page->addWidget(m_steps, 1);
    // The guard's busy state and error text are read in rebuild(), so each change it reports has
    // to lead there.
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    rebuildNow();
}

NewGroupScreen::~NewGroupScreen() {
    // The repository is shared and can outlive the screen. Cutting the connection first keeps its
    // signal from reaching a screen that is being taken apart.
    disconnect(m_roomsChanged);
    m_guard->dispose();
}

// The widgets are made without a parent and get one as layouts and the scroll area take them in.
// The returned scroll area itself has none until the caller adds it to the steps.
QWidget* NewGroupScreen::buildSecondStep() {
    m_photoButton = new GroupPhotoButton(kPhotoSize);
    m_photoButton->setObjectName(u"groupPhoto"_s);
    m_name = new GroupNameField(u"groupName"_s);
    connect(m_name, &GroupNameField::edited, this, [this] { requestRebuild(); });
    // Return in the name field and the button share this call. Return does not pass through the
    // button's enabled state, so create() has to check the name and the guard itself.
    const auto createNow = [this] { detach(create(), u"group not created"_s); };
    connect(m_name->lineEdit(), &QLineEdit::returnPressed, this, createNow);
    m_chosenLine = new ThemedText(QString(), TextStyle(13, QFont::DemiBold), PaletteRole::textSecondary);
    m_chosenLine->setObjectName(u"chosenLine"_s);
    m_error = new FormErrorText;
    m_error->setObjectName(u"formError"_s);
    m_create = new PrimaryActionButton(QString(), createNow, u"createGroup"_s);

    auto* form = new QWidget;
    form->setMaximumWidth(kFormWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(14);
    column->addWidget(m_photoButton, 0, Qt::AlignHCenter);
    column->addWidget(m_name);
    column->addWidget(m_chosenLine);
    column->addWidget(m_error);
    column->addWidget(m_create);
    column->addStretch(1);
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    // The large stretch gives the form nearly the whole width until it reaches kFormWidth; what is
    // left is split evenly between the sides. In a holder 1000 wide the form takes 480 and 260
    // stays on each side.
    centred->addWidget(form, 100);
    centred->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"nameStep"_s);
    scroll->setWidget(holder);
    // Makes the holder follow the width of the viewport, which the centring above depends on.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

bool NewGroupScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

// Moves between the steps in both directions. Nothing moves while a creation runs, and going
// forward needs a count of people that the group rules accept; going back has no such condition.
void NewGroupScreen::showStep(bool second) {
    if (m_guard->busy() || (second && !canCreateGroupWith(static_cast<int>(m_selected.size())))) {
        return;
    }
    m_secondStep = second;
    m_steps->setCurrentIndex(second ? 1 : 0);
    if (second) {
        m_name->lineEdit()->setFocus();
    }
    requestRebuild();
}

std::optional<QString> NewGroupScreen::formError() const {
    // The screen's own error covers the guard's until create() clears it at the start of a new
    // attempt.
    return m_ownError ? m_ownError : m_guard->errorText();
}

void NewGroupScreen::rebuild() {
    // Watched so that the token lives, and is cancelled, with the page.
    watch(screenCancelTokenProvider(kCancelKey));
    const std::shared_ptr<ChatRepository> repository = watch(chatRepositoryProvider);
    // Connects again only when the provider hands out another repository; otherwise each rebuild
    // would add one more connection. Disconnecting the empty handle of the first run does nothing.
    if (repository != m_repository) {
        disconnect(m_roomsChanged);
        m_repository = repository;
        if (repository) {
            // Chat peers are offered as the room list has them.
            m_roomsChanged = connect(repository.get(), &ChatRepository::changed, this, [this] {
                // The second step shows no candidates, so room changes are skipped there. Going
                // back requests a rebuild, which reads the rooms afresh.
                if (!m_secondStep) {
                    requestRebuild();
                }
            });
        }
    }
    const AsyncValue<QList<User>>& friends = watch(friendsProvider);
    const AppLocalizations& texts = appLocalizationsOf(this);
    const int count = static_cast<int>(m_selected.size());
    const bool busy = m_guard->busy();

    m_title->setText(localizedText(this, u"New group"_s, u"Шинэ групп"_s));
    m_back->setToolTip(localizedText(this, u"Back"_s, u"Буцах"_s));
    // While the group is being created the second step's back button gets an empty callback, in
    // line with showStep(), which refuses to move then.
    m_back->setOnPressed(m_secondStep && busy ? std::function<void()>() : [this] {
        if (m_secondStep) {
            showStep(false);
        } else {
            read(navigationProvider).go(u"/home/chats"_s);
        }
    });
    // With nobody or one person chosen the line tells the minimum; from two on it tells the count.
    m_selectedCount->setText(count >= 2 ? chosenCountText(texts, count)
                                        : localizedText(this, u"Choose at least 2 people"_s, u"Дор хаяж 2 хүн сонгоно уу"_s));
    m_selectedCount->setVisible(!m_secondStep);
    m_next->setText(localizedText(this, u"Next"_s, u"Дараах"_s));
    m_next->setVisible(!m_secondStep);
    m_next->setEnabled(canCreateGroupWith(count));

    // The picker is brought up to date only while its step is showing.
    if (!m_secondStep) {
        auto* loadingPage = static_cast<QStackedWidget*>(m_loading->parentWidget());
        // The loading view is for a first load with nothing known yet. A reload that still has the
        // earlier friends keeps the picker in place.
        if (friends.isLoading() && !friends.hasValue() && !friends.hasError()) {
            loadingPage->setCurrentWidget(m_loading);
        } else {
            // A friends list that failed leaves the chat peers: no error is shown.
            const QList<User> known = friends.hasValue() ? friends.value() : QList<User>();
            loadingPage->setCurrentWidget(m_picker);
            // Friends and the room list together give the candidates; without a repository only
            // the friends are left. The selection goes down to the picker and comes back through
            // the callback, so m_selected stays the one place that holds it.
            m_picker->setList(MemberCandidateList{buildMemberCandidates(known, repository ? repository->rooms() : QList<ChatRoom>()),
                                                  m_selected, [this](QList<qint64> next) {
                                                      m_selected = std::move(next);
                                                      // Rebuilds at once, so that the count, the Next
                                                      // button and the picker's marks follow the new
                                                      // selection.
                                                      rebuildNow();
                                                  }});
        }
    }

    m_photoButton->setAccessibleName(localizedText(this, u"Choose photo"_s, u"Зураг сонгох"_s));
    // While the guard is busy the photo has no tap action and the name is read-only, so the form
    // keeps showing what is being sent.
    m_photoButton->setOnTap(busy ? std::function<void()>() : [this] { detach(pickPhoto(), u"group photo not picked"_s); });
    m_name->lineEdit()->setReadOnly(busy);
    m_chosenLine->setText(chosenCountText(texts, count));
    const std::optional<QString> error = formError();
    m_error->setMessage(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_create->setLabel(localizedText(this, u"Create"_s, u"Үүсгэх"_s));
    // Trimmed as in create(), so a name of spaces alone leaves the button disabled.
    m_create->setActionEnabled(!m_name->text().trimmed().isEmpty());
    showGuardOn(m_create, *m_guard);
}

// Lets the user pick and crop a photo and keeps the result for create(); nothing is uploaded here.
// A failure is logged and shown in the form's error line, and the earlier photo stays.
QCoro::Task<> NewGroupScreen::pickPhoto() {
    const std::shared_ptr<PhotoCropPicker> picker = read(photoCropPickerProvider);
    const QString title = localizedText(this, u"Crop photo"_s, u"Зураг тайрах"_s);
    try {
        const std::optional<JpegImage> photo = co_await lifetime().guard(picker->pickAndCrop(title));
        // No photo means that nothing was picked: the earlier one and its uploaded id stay as they
        // are.
        if (!photo) {
            co_return;
        }
        m_photo = photo;
        // The id belongs to the photo before this one. If it were kept, create() would skip the
        // upload and give the group the old picture.
        m_uploadedAvatarId.reset();
        m_photoButton->setPhoto(QImage::fromData(photo->bytes(), "JPEG"));
        requestRebuild();
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(u"group photo not picked"_s, std::current_exception());
        m_ownError = errorMessage(appLocalizationsOf(this), std::current_exception());
        requestRebuild();
    }
}

// Refuses a bad name before the guard is involved, then submits the upload and the creation as one
// guarded action.
QCoro::Task<> NewGroupScreen::create() {
    const QString name = m_name->text().trimmed();
    if (const std::optional<QString> refusal = groupNameError(appLocalizationsOf(this), name)) {
        m_ownError = refusal;
        requestRebuild();
        co_return;
    }
    const std::shared_ptr<ChatRepository> repository = read(chatRepositoryProvider);
    // Ends without a message when there is no repository or the guard takes no submission, as when
    // Return is pressed again during a creation.
    if (!repository || !m_guard->canSubmit()) {
        co_return;
    }
    // All that the action sends is read or copied before the wait, so a later change on the screen
    // does not alter a creation already under way.
    const std::shared_ptr<MediaUploader> uploader = read(mediaUploaderProvider);
    const Navigation navigation = read(navigationProvider);
    const CancelToken token = read(screenCancelTokenProvider(kCancelKey));
    const std::optional<JpegImage> photo = m_photo;
    const QList<qint64> memberIds = m_selected;
    // Cleared so that an error the guard reports for this attempt is not hidden behind an older
    // one of the screen.
    m_ownError.reset();
    // Lives in this coroutine and is filled by the action through a reference. It stays empty
    // unless the repository returned a room.
    std::optional<qint64> roomId;
    // The action touches the screen only after awaits through its lifetime.
    const bool created = co_await lifetime().guard(m_guard->submit([this, photo, uploader, token, repository, name, memberIds, &roomId]() -> QCoro::Task<> {
        // The uploaded id is kept in a member rather than in this call. If the upload succeeds and
        // createGroup fails, the next attempt finds the id here and goes straight to the creation;
        // if the upload itself fails, the id stays empty and the photo is sent again.
        if (photo && !m_uploadedAvatarId) {
            m_uploadedAvatarId = co_await lifetime().guard(uploader->uploadJpegBytes(photo->bytes(), photo->width(), photo->height(), token));
        }
        const std::optional<QString> avatarId = m_uploadedAvatarId;
        const ChatRoom room = co_await lifetime().guard(repository->createGroup(name, memberIds, avatarId, token));
        roomId = room.id;
    }));
    // Opens the room only when the guard reports success and an id has arrived; otherwise the
    // screen stays with its input for another attempt.
    if (created && roomId) {
        navigation.go(u"/home/chats/room?id="_s + QString::number(*roomId));
    }
}

} // namespace ravolin
