/*
 * Builds the compose form once in the constructor and afterwards keeps it current through rebuild,
 * which sets texts, enabled states, progress and tiles from the members. Handlers change the
 * items, the count of videos in preparation, the guard or the progress, and a rebuild is then
 * requested. Picking, preparing and publishing are coroutines that wait through lifetime(), so
 * they stop at that wait when the screen goes. Publishing runs under m_guard on copies taken
 * beforehand, then adds the new post to the lists and goes back. Items that are removed, published
 * or left when the screen closes are handed to deleteComposeItemFiles.
 */
#include "features/feed/ui/compose_post_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_client.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_style.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/form_error_text.h"
#include "core/ui/media_icons.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/navigation.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/segmented_choice.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "core/ui/typed_limit.h"
#include "core/util/graphemes.h"
#include "core/util/log.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/ui/composer_attachments.h"
#include "features/chat/ui/device_capabilities.h"
#include "features/feed/compose_video_picker.h"
#include "features/feed/post_media_preparer.h"
#include "features/feed/post_sync.h"
#include "features/feed/ui/draft_tiles.h"
#include "features/feed/ui/feed_texts.h"
#include "features/media/media_cache_manager.h"
#include "features/media/media_pickers.h"
#include "features/media/sweep_old_post_videos.h"
#include "features/feed/ui/screen_title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The text field's height in lines, least and most, as the text grows.
constexpr int kMinLines = 4;
constexpr int kMaxLines = 12;
// The avatar beside the field.
constexpr qreal kAvatar = 43;
// The widest the form is.
constexpr int kFormWidth = 680;
// The steps of the bar's value.
constexpr int kBarSteps = 1000;
// The side of the icons of the add buttons.
constexpr int kButtonIcon = 18;

QIcon buttonIcon(MediaIcon icon, const QColor& color) {
    // Twice the size in pixels with a ratio of 2, for sharp icons on dense displays: the pixmap
    // has 36 by 36 pixels, while the painter works in 18 by 18 units.
    QPixmap pixmap(kButtonIcon * 2, kButtonIcon * 2);
    pixmap.setDevicePixelRatio(2);
    // A new QPixmap has undefined content, so it must be cleared before the icon is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMediaIcon(painter, icon, QRectF(0, 0, kButtonIcon, kButtonIcon), color);
    return QIcon(pixmap);
}

QPushButton* addButton(const QString& key, QWidget* parent) {
    // The button gets neither text nor icon here; rebuild sets both, since they follow the
    // language and the palette.
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    setButtonVariant(button, ButtonVariant::tonal);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Deletes the files of a prepared video once it is ready, when its screen went before.
QCoro::Task<> deleteUnclaimedVideo(SharedFuture<PreparedAttachment> preparing) {
    // The files are known only from the finished result, so the preparation is waited for and not
    // stopped. Nothing here uses the screen, which may be gone by now.
    const PreparedAttachment video = co_await preparing;
    co_await deleteComposeItemFiles({ComposeItem::prepared(video)});
}

} // namespace

std::optional<double> PublishProgress::barValue() const {
    // Without a step, or with a total of zero, there is no share to show; rebuild then makes the
    // bar a busy indicator.
    if (!m_step || m_step->total <= 0) {
        return std::nullopt;
    }
    // The running step counts by the part of its bytes already sent: 1 of 4 done and half of the
    // next gives (1 + 0.5) / 4 = 0.375.
    return std::clamp((m_step->done + m_fraction) / m_step->total, 0.0, 1.0);
}

void PublishProgress::setStep(int done, int total) {
    m_step = Step{done, total};
    // The bytes belong to one step, so the next step starts from nothing; a kept fraction would
    // make the bar jump ahead.
    m_fraction = 0;
    emit changed();
}

void PublishProgress::setBytes(qint64 sent, qint64 total) {
    // A total of zero or less counts as nothing sent, which also avoids the division.
    const double fraction = total > 0 ? std::clamp(double(sent) / double(total), 0.0, 1.0) : 0.0;
    // Small moves are dropped, because each change rebuilds the screen. The comparison is with the
    // last fraction announced, so small moves add up until they pass the threshold.
    if (std::abs(fraction - m_fraction) >= kRedrawStep) {
        m_fraction = fraction;
        emit changed();
    }
}

void PublishProgress::clear() {
    m_step.reset();
    m_fraction = 0;
    emit changed();
}

ComposePostScreen::ComposePostScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"ComposePostScreen"_s);
    m_guard = new SubmitGuard(this, read(timerFactoryProvider));
    // The guard and the progress only ask for a rebuild; their state is read there, not carried by
    // the signals.
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    connect(m_progress.get(), &PublishProgress::changed, this, [this] { requestRebuild(); });

    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] { goBack(read(navigationProvider), u"/home/feed"_s); },
                              RvIconButtonVariant::outlined);
    m_back->setObjectName(u"composeBack"_s);
    m_title = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary);
    m_publish = new QPushButton;
    m_publish->setObjectName(u"publish"_s);
    setButtonVariant(m_publish, ButtonVariant::filled);
    // A click cannot wait for a coroutine, so detach runs it on its own and the text names what
    // failed.
    connect(m_publish, &QPushButton::clicked, this, [this] { detach(publish(), u"compose: not published"_s); });
    QHBoxLayout* bar = screenTitleBar(m_back, m_title, m_publish);

    auto* form = new QWidget;
    form->setMaximumWidth(kFormWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 4, 16, 24);
    column->setSpacing(14);

    m_bar = new QProgressBar(form);
    m_bar->setObjectName(u"publishProgress"_s);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    column->addWidget(m_bar);
    m_status = new ThemedText(QString(), TextStyle(13, QFont::DemiBold), PaletteRole::textSecondary, form);
    m_status->setObjectName(u"publishStatus"_s);
    column->addWidget(m_status);

    auto* card = new QWidget(form);
    card->setObjectName(u"composeCard"_s);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(12);
    m_avatar = new ProfileAvatar(read(mediaCacheManagerProvider), 0, QString(), kAvatar, card);
    cardRow->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* field = new QVBoxLayout;
    m_text = new QPlainTextEdit(card);
    m_text->setObjectName(u"postText"_s);
    // Set before the field's height limits are worked out from the font's line spacing further
    // down.
    m_text->setFont(TextStyle(16).font());
    // The Tab key leaves the field instead of typing a tab, so the form can be walked through by
    // keyboard.
    m_text->setTabChangesFocus(true);
    field->addWidget(m_text);
    m_counter = new ThemedText(QString(), TextStyle(11), PaletteRole::textSecondary, card);
    m_counter->setObjectName(u"postTextCounter"_s);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->addWidget(m_counter);
    cardRow->addLayout(field, 1);
    column->addWidget(card);
    // The field stops where the user counts the limit; Post counts the code points.
    limitTypedCharacters(m_text, kMaxText);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { requestRebuild(); });

    // The options' values are the audiences' wire names, which also name their segments.
    m_audience = new SegmentedChoice(u"visibility"_s, QString(),
                                     {SegmentOption{wireName(PostVisibility::friends), QString()},
                                      SegmentOption{wireName(PostVisibility::onlyMe), QString()}},
                                     wireName(PostVisibility::friends),
                                     [this](const QVariant& value) {
                                         // The segment's value is the wire name as text; it is
                                         // wrapped as a JSON value because that is what
                                         // postVisibilityFromWire takes.
                                         m_visibility = postVisibilityFromWire(QJsonValue(value.toString()));
                                         requestRebuild();
                                     },
                                     form);
    column->addWidget(m_audience);

    auto* adds = new QHBoxLayout;
    adds->setSpacing(8);
    m_addPhotos = addButton(u"addPhotos"_s, form);
    connect(m_addPhotos, &QPushButton::clicked, this, [this] { detach(pickPhotos(), u"compose: photo not picked"_s); });
    m_takePhoto = addButton(u"takePhoto"_s, form);
    connect(m_takePhoto, &QPushButton::clicked, this, [this] { detach(takePhoto(), u"compose: photo not picked"_s); });
    m_addVideo = addButton(u"addVideo"_s, form);
    connect(m_addVideo, &QPushButton::clicked, this, [this] { detach(addVideo(), u"compose: video not added"_s); });
    const DeviceCapabilities capabilities = read(deviceCapabilitiesProvider);
    // Visibility is decided once here. rebuild changes only whether the buttons are enabled, so a
    // button hidden for lack of a camera stays hidden.
    m_takePhoto->setVisible(capabilities.cameraPhoto);
    m_addVideo->setVisible(capabilities.videoCapture);
    m_itemCount = new ThemedText(QString(), TextStyle(13, QFont::DemiBold), PaletteRole::textSecondary, form);
    m_itemCount->setObjectName(u"photoCount"_s);
    for (QWidget* widget : {static_cast<QWidget*>(m_addPhotos), static_cast<QWidget*>(m_takePhoto), static_cast<QWidget*>(m_addVideo)}) {
        adds->addWidget(widget);
    }
    adds->addStretch(1);
    adds->addWidget(m_itemCount);
    column->addLayout(adds);

    m_error = new FormErrorText(QString(), form);
    m_error->setObjectName(u"composeError"_s);
    column->addWidget(m_error);
    m_tiles = new DraftTiles([this](int index) { removeItem(index); }, form);
    column->addWidget(m_tiles);
    column->addStretch(1);

    // A resizable scroll area stretches its content to the full width. This outer widget takes
    // that stretch, and the form stands in its middle, at most kFormWidth wide.
    auto* centred = new QWidget;
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addWidget(form, 1, Qt::AlignHCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centred);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(bar);
    page->addWidget(scroll, 1);

    // With a line spacing of 20 the field is at least 4 * 20 + 16 = 96 high and at most 12 * 20 +
    // 16 = 256.
    const int line = m_text->fontMetrics().lineSpacing();
    m_text->setMinimumHeight(kMinLines * line + 16);
    m_text->setMaximumHeight(kMaxLines * line + 16);
    // Videos of an earlier composer that were never sent.
    detach(sweepOldPostVideos(read(postVideosFolder), read(clockProvider)), u"post videos: old ones not swept"_s);
    // Must come after all widgets are made, since rebuild uses their pointers without checking
    // them.
    rebuildNow();
}

ComposePostScreen::~ComposePostScreen() {
    m_guard->dispose();
    // A video still in preparation is not in m_items yet; addVideo sees to its files when its own
    // wait ends.
    detach(deleteComposeItemFiles(m_items), u"compose: files not deleted"_s);
}

bool ComposePostScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The visible texts are set in rebuild, so a new run is all that a language change needs.
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

int ComposePostScreen::freePlaces() const {
    // A video in preparation already holds a place: with a limit of 10, 7 items and 1 such video
    // leave 2 free.
    return kMaxItems - int(m_items.size()) - m_preparingVideos;
}

bool ComposePostScreen::canPublish() const {
    // Text made only of blanks does not count. A video in preparation holds the post back, because
    // it is not in m_items yet and would be left out of it.
    return m_guard->canSubmit() && m_preparingVideos == 0 && (!m_text->toPlainText().trimmed().isEmpty() || !m_items.isEmpty());
}

QString ComposePostScreen::statusText() const {
    const std::optional<PublishProgress::Step>& step = m_progress->step();
    // With no step reported, or with all steps done, there is nothing to count. At 3 of 4 the text
    // reads "Sending photos 3/4", at 4 of 4 it changes to "Posting…".
    if (!step || step->done >= step->total) {
        return pickText(this, u"Posting…"_s, u"Нийтэлж байна…"_s);
    }
    const QString counted = QString::number(step->done) + u"/"_s + QString::number(step->total);
    // One video among the items is enough to drop the word for photos.
    const bool anyVideo = std::any_of(m_items.cbegin(), m_items.cend(), [](const auto& item) { return item->video.has_value(); });
    return anyVideo ? pickText(this, u"Sending "_s, u"Илгээж байна "_s) + counted
                    : pickText(this, u"Sending photos "_s, u"Зураг илгээж байна "_s) + counted;
}

void ComposePostScreen::rebuild() {
    // Watched so that the token lives, and is cancelled, with the screen.
    watch(screenCancelTokenProvider(kCancelKey));
    // Watched before the early return below, so that a session change is followed even from a run
    // that finds no localizations.
    const auto* signedIn = std::get_if<SignedIn>(&watch(sessionControllerProvider));
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppPalette& palette = AppPalette::of(this);
    const bool busy = m_guard->busy();
    m_title->setText(pickText(this, u"New post"_s, u"Пост бичих"_s));
    m_back->setToolTip(pickText(this, u"Back"_s, u"Буцах"_s));
    m_publish->setText(pickText(this, u"Post"_s, u"Нийтлэх"_s));
    m_publish->setEnabled(canPublish());

    m_bar->setVisible(busy);
    m_status->setVisible(busy);
    if (const std::optional<double> value = m_progress->barValue()) {
        m_bar->setRange(0, kBarSteps);
        // The share is scaled to whole steps: 0.375 becomes 375 of 1000.
        m_bar->setValue(int(std::round(*value * kBarSteps)));
    } else {
        // An equal minimum and maximum make QProgressBar show a busy indicator.
        m_bar->setRange(0, 0);
    }
    m_status->setText(statusText());

    m_avatar->setVisible(signedIn != nullptr);
    if (signedIn) {
        const UserAccount& account = signedIn->account;
        m_avatar->setColorNumber(account.id);
        m_avatar->setName(account.displayName.value_or(QString()));
        m_avatar->setPhotoLink(account.avatar ? account.avatar->id : QString(), account.avatar ? QUrl(account.avatar->url) : QUrl());
    }
    m_text->setPlaceholderText(pickText(this, u"What's on your mind?"_s, u"Юу бодож байна?"_s));
    m_text->setEnabled(!busy);
    // Counts what the user sees as single characters: an emoji joined from several code points
    // adds 1. publish measures the text differently.
    m_counter->setText(QString::number(graphemeCount(m_text->toPlainText())) + u"/"_s + QString::number(kMaxText));

    m_audience->setLabels({pickText(this, u"All friends"_s, u"Бүх найз"_s), pickText(this, u"Only me"_s, u"Зөвхөн би"_s)});
    m_audience->setSemanticLabel(pickText(this, u"Who can see it"_s, u"Хэн харах"_s));
    m_audience->setEnabled(!busy);

    const bool roomLeft = !busy && m_preparingVideos + m_items.size() < kMaxItems;
    m_addPhotos->setText(pickText(this, u"Photos"_s, u"Зураг"_s));
    // The icons are painted anew in each run because their colour comes from the current palette.
    m_addPhotos->setIcon(buttonIcon(MediaIcon::photoLibrary, palette.accent));
    m_takePhoto->setText(pickText(this, u"Camera"_s, u"Камер"_s));
    m_takePhoto->setIcon(buttonIcon(MediaIcon::camera, palette.accent));
    m_addVideo->setText(pickText(this, u"Video"_s, u"Видео"_s));
    m_addVideo->setIcon(buttonIcon(MediaIcon::videoCamera, palette.accent));
    for (QPushButton* button : {m_addPhotos, m_takePhoto, m_addVideo}) {
        button->setEnabled(roomLeft);
    }
    m_itemCount->setText(QString::number(m_items.size()) + u"/"_s + QString::number(kMaxItems));
    showGuardError(m_error, *m_guard);
    m_tiles->showItems(m_items, m_preparingVideos > 0, busy);
}

QCoro::Task<> ComposePostScreen::pickPhotos() {
    const int free = freePlaces();
    if (free <= 0) {
        co_return;
    }
    const std::shared_ptr<PostPhotoPicker> picker = read(postPhotoPickerProvider);
    // The lambda shares ownership of the picker, which keeps it alive while its dialog is open.
    co_await addPhotos([picker, free] { return picker->pickPhotos(free); });
}

QCoro::Task<> ComposePostScreen::takePhoto() {
    if (freePlaces() <= 0) {
        co_return;
    }
    const std::shared_ptr<PostPhotoPicker> picker = read(postPhotoPickerProvider);
    // This lambda is itself a coroutine and its captures live in the closure, so the closure must
    // outlast the wait; addPhotos holds it in its chooser parameter until then.
    co_await addPhotos([picker]() -> QCoro::Task<QStringList> {
        const std::optional<QString> path = co_await picker->takePhoto();
        // A camera closed without a photo gives an empty list, and addPhotos then adds nothing.
        co_return path ? QStringList{*path} : QStringList();
    });
}

QCoro::Task<> ComposePostScreen::addPhotos(std::function<QCoro::Task<QStringList>()> chooser) {
    QStringList paths;
    try {
        paths = co_await lifetime().guard(chooser());
    } catch (const LifetimeEnded&) {
        // Passed on before the general handler, which uses the guard and the texts of a screen
        // that is no longer there.
        throw;
    } catch (...) {
        logFailure(u"compose: photo not picked"_s, std::current_exception());
        m_guard->setErrorText(pickText(this, u"Couldn't open this photo. Choose another one."_s,
                                            u"Энэ зургийг нээж чадсангүй. Өөр зураг сонгоно уу"_s));
        co_return;
    }
    // Counted again: the room may have changed while the picker was open.
    for (const QString& path : paths.mid(0, std::max(0, freePlaces()))) {
        // With 2 places free and 5 paths, only the first 2 arrive here. The lower bound of 0
        // matters because mid takes a length of -1 as "all the rest".
        m_items.append(ComposeItem::photo(path));
    }
    requestRebuild();
}

QCoro::Task<> ComposePostScreen::addVideo() {
    if (freePlaces() <= 0) {
        co_return;
    }
    const std::optional<QString> source = co_await lifetime().guard(showChoiceSheet(
        this, {SheetEntry{u"videoGallery"_s, MediaIcon::photoLibrary, pickText(this, u"From the gallery"_s, u"Галерейгаас"_s), u"gallery"_s},
               SheetEntry{u"videoCamera"_s, MediaIcon::videoCamera, pickText(this, u"Record a video"_s, u"Видео бичих"_s), u"camera"_s}}));
    // The sheet was closed without a choice.
    if (!source) {
        co_return;
    }
    const std::shared_ptr<ComposeVideoPicker> picker = read(composeVideoPickerProvider);
    std::optional<QString> path;
    try {
        path = co_await lifetime().guard(*source == u"gallery"_s ? picker->pickVideoFromGallery() : picker->recordVideo());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(u"compose: video not picked"_s, std::current_exception());
        showSnackText(this, pickText(this, u"Couldn't get the video. Try again or choose another one."_s,
                                 u"Видеог авч чадсангүй. Дахин оролдох эсвэл өөр видео сонгоно уу"_s));
        co_return;
    }
    if (!path) {
        co_return;
    }
    // Reserves a place before the wait: freePlaces counts it, canPublish holds the post back and
    // the tiles show that a video is coming.
    ++m_preparingVideos;
    m_guard->setErrorText(std::nullopt);
    requestRebuild();
    // Shared, because the result may be needed twice: by the wait below and by
    // deleteUnclaimedVideo, which can take it over when this coroutine ends.
    const SharedFuture<PreparedAttachment> preparing = share(read(postMediaPreparerProvider)->prepare(PickedVideo{*path}));
    std::optional<PreparedAttachment> video;
    try {
        video = co_await lifetime().guard(preparing);
    } catch (const LifetimeEnded&) {
        // The screen went: nobody takes the video.
        detach(deleteUnclaimedVideo(preparing), u"compose: video files not deleted"_s);
        throw;
    } catch (const AttachmentRefused& refused) {
        // A refused video only leaves video empty; the code below still gives its place back
        // before it returns.
        showSnackText(this, attachmentProblemText(this, refused.problem()));
    }
    --m_preparingVideos;
    requestRebuild();
    if (!video) {
        co_return;
    }
    // Compared with the items alone, since this video's own reservation has just been given back.
    if (m_items.size() < kMaxItems) {
        m_items.append(ComposeItem::prepared(*video));
        co_return;
    }
    // The video was prepared but found no place. It never entered m_items, so its files have to be
    // deleted from here.
    detach(deleteUnclaimedVideo(preparing), u"compose: video files not deleted"_s);
    showSnackText(this, pickText(this, u"A post has at most 10 photos and videos"_s, u"Нэг постод 10 хүртэл зураг, видео оруулна"_s));
}

void ComposePostScreen::removeItem(int index) {
    // Nothing may be taken out while a post is being sent, since its files are in use. The index
    // is checked against the list as it is now.
    if (m_guard->busy() || index < 0 || index >= m_items.size()) {
        return;
    }
    // Holds the item after it has left the list, so that its files can still be found and deleted.
    const std::shared_ptr<ComposeItem> removed = m_items.takeAt(index);
    requestRebuild();
    detach(deleteComposeItemFiles({removed}), u"compose: files not deleted"_s);
}

QCoro::Task<> ComposePostScreen::publish() {
    const QString raw = m_text->toPlainText();
    // Counts code points, where QString::size would count UTF-16 units: an emoji beyond the basic
    // plane is 1 here and 2 there. The field limits visible characters, so text it accepted can
    // still be too long here. Blanks at the ends are not counted, though raw is what goes to the
    // publisher.
    if (raw.trimmed().toUcs4().size() > kMaxText) {
        m_guard->setErrorText(pickText(this, u"The text can be at most 2000 characters"_s, u"Текст 2000 тэмдэгтээс урт байж болохгүй"_s));
        co_return;
    }
    // Asked again at the click, since the button's enabled state dates from the last rebuild.
    if (!canPublish()) {
        co_return;
    }
    const CancelToken cancelToken = read(screenCancelTokenProvider(kCancelKey));
    const std::shared_ptr<PostPublisher> publisher = read(postPublisherProvider);
    const std::shared_ptr<PostSync> sync = read(postSyncProvider);
    const Navigation navigation = read(navigationProvider);
    // The list as it is sent; the same list is used afterwards to delete the files.
    const ComposeItems items = m_items;
    const PostVisibility visibility = m_visibility;
    const std::shared_ptr<PublishProgress> progress = m_progress;
    // submit gives back only a bool, and the closure works on copies of its captures. The shared
    // pointer lets it hand the created post out to the code after the wait.
    const auto created = std::make_shared<std::optional<Post>>();
    // The closure uses only the local copies above and no member of the screen, so the request
    // itself does not depend on the screen being there.
    const bool published = co_await lifetime().guard(m_guard->submit([=]() -> QCoro::Task<> {
        *created = co_await publisher->publish(
            cancelToken, items, [progress](int done, int total) { progress->setStep(done, total); },
            [progress](qint64 sent, qint64 total) { progress->setBytes(sent, total); }, raw, visibility);
    }));
    m_progress->clear();
    // No post was created. The text, the items and their files stay, so that the user can try
    // again.
    if (!*created) {
        co_return;
    }
    // Done before the next check, because the post exists by now and the local files are no longer
    // needed, whether or not the screen goes back.
    detach(deleteComposeItemFiles(items), u"compose: files not deleted"_s);
    if (!published || cancelToken.isCancelled()) {
        co_return;
    }
    // Added before going back, so that the feed already has the post on top when the user returns
    // to it.
    sync->addPublished(**created);
    goBack(navigation, u"/home/feed"_s);
}

} // namespace ravolin
