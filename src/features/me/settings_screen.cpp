/*
 * Shows the settings as a list, a single page or two columns, and carries out what the user does
 * there. A rebuild watches the session and the settings, has showLayout replace the widgets if the
 * layout or the section has changed, then writes the texts and hands the panel a new SettingsView.
 * The panel answers through the SettingsActions callbacks, which navigate, store a setting or
 * start a coroutine. Changes of the submit guard, the language and the size request another
 * rebuild, so the widgets are refreshed in one place.
 */
#include "features/me/settings_screen.h"

#include "core/async/detach.h"
#include "core/async/outcome_of.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/settings/settings_providers.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/form_error_text.h"
#include "core/ui/list_section.h"
#include "core/ui/list_section_row.h"
#include "core/ui/navigation.h"
#include "core/ui/page_header_bar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/data/session_controller.h"
#include "features/me/delete_account_dialogs.h"
#include "features/me/settings_section_panels.h"
#include "features/me/settings_section_tile.h"
#include "features/media/media_cache_manager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// From this window width on, the sections and the chosen one stand side by side.
constexpr int kWideWidth = 1100;
// Width of the column of sections in the wide layout.
constexpr int kTileColumnWidth = 276;
// Side room of the list and the panels.
constexpr int kSidePadding = 16;

QString pick(const QWidget* context, const QString& english, const QString& mongolian) {
    return localizedText(context, english, mongolian);
}

// Scrolls vertically only: the content is resized to the width of the view and the horizontal bar
// is off. The scroll area takes over the content, and the caller places the returned area in a
// layout.
QScrollArea* scrolling(QWidget* content, const QString& key) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(key);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has to come after setWidget, which turns the background fill of its widget on.
    content->setAutoFillBackground(false);
    return scroll;
}

// The 1 px line between the sections and the panel of the wide layout.
class VerticalDivider final : public QWidget {
public:
    VerticalDivider() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppPalette::of(this).border); }
};

} // namespace

SettingsScreen::SettingsScreen(std::optional<QString> section, QWidget* parent)
    : ConsumerWidget(parent), m_sectionText(std::move(section)) {
    setObjectName(u"SettingsScreen"_s);
    m_guard = new SubmitGuard(this, container().read(timerFactoryProvider));
    m_page = new QVBoxLayout(this);
    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->setSpacing(0);
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    connect(read(appLifecycleProvider).get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed) {
            container().invalidate(pushAuthorizationProvider);
        }
    });
    // Comes last in the constructor, because a rebuild adds its content to m_page and reads
    // m_guard.
    rebuildNow();
}

SettingsScreen::~SettingsScreen() {
    m_guard->dispose();
}

std::optional<SettingsSection> SettingsScreen::shownSection() const {
    // Answers from the panel that was really built, so it is also empty before the first layout.
    return m_panel ? std::optional<SettingsSection>(m_panel->section()) : std::nullopt;
}

bool SettingsScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The texts are written in rebuild, so a new language needs only that; the layout and the
        // section are unchanged and the widgets stay.
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void SettingsScreen::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    // A new size may cross the limit between the narrow and the wide layout. When it does not,
    // showLayout returns early and the widgets are kept.
    requestRebuild();
}

void SettingsScreen::rebuild() {
    // The three providers are watched ahead of the early return below, so they are watched even in
    // a rebuild that finds no localizations scope and builds nothing.
    const SessionState& session = watch(sessionControllerProvider);
    const NotificationSettings notifications = watch(notificationSettingsProvider);
    const AppSettings appSettings = watch(appSettingsProvider);
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const std::optional<SettingsSection> parsed = parseSettingsSection(m_sectionText);
    // The width of the whole window counts, not that of this widget. At 1100 px without a section
    // the wide layout opens on the account; at 1099 px the list shows, or the page if a section
    // was parsed.
    if (window()->width() >= kWideWidth) {
        showLayout(Layout::wide, parsed.value_or(SettingsSection::account));
    } else {
        showLayout(parsed ? Layout::page : Layout::list, parsed);
    }

    const AppLocalizations& texts = appLocalizationsOf(this);
    const QString title = pick(this, u"Settings"_s, u"Тохиргоо"_s);
    if (m_header) {
        m_header->setTitle(title);
        m_header->setEyebrow(pick(this, u"Preferences"_s, u"Тохиргоо"_s));
    }
    if (m_pageTitle) {
        m_pageTitle->setText(title);
    }
    if (m_back) {
        m_back->setToolTip(pick(this, u"Back"_s, u"Буцах"_s));
    }
    // The rows were added in the order of settingsSections(), so the same index finds the section
    // of a row. In the other layouts the list of rows is empty and the loop does nothing.
    for (qsizetype i = 0; i < m_sectionRows.size(); ++i) {
        const SettingsSection section = settingsSections()[i];
        m_sectionRows[i]->setTitle(settingsSectionTitle(texts, section));
        m_sectionRows[i]->setSubtitle(settingsSectionSubtitle(texts, section));
    }
    for (SettingsSectionTile* tile : std::as_const(m_tiles)) {
        tile->setSelected(tile->section() == m_shownSection);
    }
    if (m_panel) {
        SettingsView view;
        view.account = signedInAccount(session);
        view.passwordSignIn = read(authServiceProvider)->hasPasswordSignIn();
        view.busy = m_guard->busy();
        view.cooldown = m_guard->cooldown().remaining();
        view.busyKey = m_busyKey;
        view.notifications = notifications;
        // The push permission is watched only while the notifications panel shows, so the other
        // sections do not depend on it.
        if (m_panel->section() == SettingsSection::notifications) {
            const AsyncValue<PushAuthorization> push = watch(pushAuthorizationProvider);
            // As long as there is no value, pushStatus keeps the default it has in a new
            // SettingsView.
            if (const PushAuthorization* status = push.valueOrNull()) {
                view.pushStatus = *status;
            }
        }
        view.appSettings = appSettings;
        // The panel is given the complete state each time, not the difference, so a control that
        // ran ahead of the stored value is set from that value again.
        m_panel->present(view);
        showGuardError(m_error, *m_guard);
    }
}

void SettingsScreen::showLayout(Layout layout, std::optional<SettingsSection> section) {
    // m_built is needed for the first call: the members start as the list without a section, which
    // is just what a narrow window without a section asks for, and without the flag nothing would
    // be built.
    if (m_built && layout == m_layout && section == m_shownSection) {
        return;
    }
    m_built = true;
    m_layout = layout;
    m_shownSection = section;
    // These point into the content deleted below. They are cleared first, and the build methods
    // set again only those their layout has; a stale m_panel would make rebuild use a deleted
    // widget after a change to the list.
    m_header = nullptr;
    m_pageTitle = nullptr;
    m_back = nullptr;
    m_sectionRows.clear();
    m_tiles.clear();
    m_panel = nullptr;
    m_error = nullptr;
    delete m_content;
    // The page and wide cases dereference the section: rebuild chooses the page only when a
    // section was parsed, and gives the wide layout the account as a fallback.
    switch (layout) {
    case Layout::list:
        m_content = buildList();
        break;
    case Layout::page:
        m_content = buildPage(*section);
        break;
    case Layout::wide:
        m_content = buildWide(*section);
        break;
    }
    m_page->addWidget(m_content);
}

RvIconButton* SettingsScreen::backButton() {
    // The screen's own control: the callback goes with it.
    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] { goBack(); }, RvIconButtonVariant::outlined);
    m_back->setObjectName(u"settingsBack"_s);
    return m_back;
}

void SettingsScreen::goBack() {
    const Navigation navigation = read(navigationProvider);
    // When there is nothing to go back to, as when the settings were opened directly, the user is
    // taken to the profile tab's route instead.
    if (!navigation.pop()) {
        navigation.go(u"/home/me"_s);
    }
}

PageHeaderBar* SettingsScreen::buildHeader(bool withBack) {
    m_header = new PageHeaderBar(QString(), QString(), {}, withBack ? backButton() : nullptr);
    return m_header;
}

QWidget* SettingsScreen::buildList() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(12);
    // Whether there is a way back is asked once, when the list is built; a kept list keeps its
    // header as it is.
    column->addWidget(buildHeader(read(navigationProvider).canPop()));
    auto* sections = new ListSection;
    for (const SettingsSection section : settingsSections()) {
        auto* row = new ListSectionRow(settingsSectionIcon(section), QString());
        row->setObjectName(u"settings-"_s + settingsSectionName(section));
        // Pushes the section, so that going back from its page returns to this list; the tiles of
        // the wide layout use go instead.
        row->setOnTap([this, section] { read(navigationProvider).push(settingsSectionLocation(section)); });
        sections->addRow(row);
        m_sectionRows << row;
    }
    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    padded->addWidget(sections);
    column->addLayout(padded);
    column->addStretch(1);
    return scrolling(content, u"settingsList"_s);
}

QWidget* SettingsScreen::buildPage(SettingsSection section) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 8);
    bar->setSpacing(12);
    // The page has its back button in every case, as goBack has a route to fall back on.
    bar->addWidget(backButton());
    m_pageTitle = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary);
    m_pageTitle->setObjectName(u"settingsPageTitle"_s);
    bar->addWidget(m_pageTitle, 1);
    column->addLayout(bar);
    column->addWidget(scrolling(buildSectionPanel(section), u"settingsPage-"_s + settingsSectionName(section)), 1);
    return page;
}

QWidget* SettingsScreen::buildWide(SettingsSection section) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildHeader(false));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* tiles = new QWidget;
    auto* tileColumn = new QVBoxLayout(tiles);
    tileColumn->setContentsMargins(kSidePadding, 0, 12, 16);
    tileColumn->setSpacing(4);
    for (const SettingsSection each : settingsSections()) {
        auto* tile = new SettingsSectionTile(each, each == section);
        tile->setOnTap([this, each] { read(navigationProvider).go(settingsSectionLocation(each)); });
        tileColumn->addWidget(tile);
        m_tiles << tile;
    }
    tileColumn->addStretch(1);
    QScrollArea* tileScroll = scrolling(tiles, u"settingsSections"_s);
    tileScroll->setFixedWidth(kTileColumnWidth);
    row->addWidget(tileScroll);
    row->addWidget(new VerticalDivider);
    row->addWidget(scrolling(buildSectionPanel(section), u"settingsPanelScroll"_s), 1);
    column->addLayout(row, 1);
    return page;
}

// Besides returning the holder, this sets m_panel and m_error, which rebuild fills right after
// showLayout. The callbacks capture this and no widget of the layout, so they do not depend on
// which parts are shown.
QWidget* SettingsScreen::buildSectionPanel(SettingsSection section) {
    SettingsActions actions;
    // The panel is the screen's own: these callbacks go with it.
    actions.editProfile = [this] { read(navigationProvider).push(u"/home/me/edit"_s); };
    // The callback cannot wait for a coroutine, so detach lets it run on and takes the text that
    // describes a failure.
    actions.sendPasswordLink = [this](const QString& email) { detach(sendPasswordLink(email), u"password link not sent"_s); };
    actions.deleteAccount = [this] { detach(deleteAccount(), u"account not deleted"_s); };
    actions.setShowPresence = [this](bool show) { detach(setShowPresence(show), u"presence not changed"_s); };
    actions.openBlocked = [this] { read(navigationProvider).push(u"/home/me/blocked"_s); };
    actions.setMessages = [this](bool on) {
        // The notifier is looked up at the tap and captured as a pointer, so the setter itself
        // uses nothing of the screen while it runs. The other settings below follow the same
        // pattern.
        saveSetting([notifier = &container().read(notificationSettingsProvider.notifier()), on] { return notifier->setMessages(on); });
    };
    actions.setFriendRequests = [this](bool on) {
        saveSetting(
            [notifier = &container().read(notificationSettingsProvider.notifier()), on] { return notifier->setFriendRequests(on); });
    };
    actions.setMissedCalls = [this](bool on) {
        saveSetting([notifier = &container().read(notificationSettingsProvider.notifier()), on] { return notifier->setMissedCalls(on); });
    };
    actions.onPushRowTapped = [this](PushAuthorization shown) {
        detach(onPushRowTapped(shown), u"settings: push row not handled"_s);
    };
    actions.setThemeMode = [this](ThemeMode mode) {
        saveSetting([notifier = &container().read(appSettingsProvider.notifier()), mode] { return notifier->setThemeMode(mode); });
    };
    actions.setLanguage = [this](std::optional<QString> code) {
        saveSetting([notifier = &container().read(appSettingsProvider.notifier()), code] { return notifier->setLanguage(code); });
    };

    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(kSidePadding, 4, kSidePadding, 24);
    column->setSpacing(12);
    m_panel = makeSettingsSectionPanel(section, actions, container().read(mediaCacheManagerProvider));
    column->addWidget(m_panel);
    m_error = new FormErrorText;
    m_error->hide();
    column->addWidget(m_error);
    column->addStretch(1);
    return holder;
}

// Does not pass through m_guard, so a switch is not held back here while another setting is still
// being written.
void SettingsScreen::saveSetting(std::function<QCoro::Task<>()> setter) {
    detach(redrawAfter(std::move(setter)), u"settings: not saved"_s);
}

QCoro::Task<> SettingsScreen::redrawAfter(std::function<QCoro::Task<>()> setter) {
    // outcomeOf turns a failure into a value, so the redraw below is reached after a failed write
    // as well as a successful one.
    const Outcome outcome = co_await lifetime().guard(outcomeOf(std::move(setter)));
    // A control that showed the new value at once shows the stored one again.
    requestRebuild();
    if (outcome.failure) {
        // Thrown again only after the redraw was requested, so that detach still gets the failure.
        std::rethrow_exception(outcome.failure);
    }
}

QCoro::Task<bool> SettingsScreen::runWithBusyKey(QString key, std::function<QCoro::Task<>()> action) {
    // The key is set and a rebuild requested before the action is submitted, so the panel can show
    // which entry is busy while it runs.
    m_busyKey = std::move(key);
    requestRebuild();
    bool succeeded = false;
    try {
        succeeded = co_await lifetime().guard(m_guard->submit(std::move(action)));
    } catch (const LifetimeEnded&) {
        // The screen is gone, so neither m_busyKey nor requestRebuild may be touched. This handler
        // must stay ahead of the general one, which uses both.
        throw;
    } catch (...) {
        m_busyKey.reset();
        requestRebuild();
        throw;
    }
    // Reached for a result of false too, so the key is cleared whether or not the action
    // succeeded.
    m_busyKey.reset();
    requestRebuild();
    co_return succeeded;
}

// The e-mail is taken by value, because the reference the panel's callback receives may end before
// the coroutine does.
QCoro::Task<> SettingsScreen::sendPasswordLink(QString email) {
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    // Put together before the wait, so the message is in the language in force when the link was
    // asked for.
    const QString sent = pick(this, u"We sent a link to "_s + email + u". Open it to choose a new password."_s,
                              email + u" хаяг руу холбоос илгээлээ. Түүнийг нээж шинэ нууц үгээ сонгоно уу."_s);
    // The message appears only for a result of true; after a failure the error line under the
    // panel speaks instead.
    if (co_await runWithBusyKey(u"settingsPassword"_s, [&controller, email] { return controller.sendPasswordReset(email); })) {
        showToast(this, sent);
    }
}

QCoro::Task<> SettingsScreen::setShowPresence(bool show) {
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    ProfileUpdate update;
    // Only the presence is filled in; the other fields of the update keep their defaults.
    update.showPresence = show;
    // Submitted without a busy key: the view's busy flag follows the guard, but no entry is named
    // as the busy one.
    co_await lifetime().guard(m_guard->submit([&controller, update] { return controller.updateProfile(update, std::nullopt); }));
}

QCoro::Task<> SettingsScreen::deleteAccount() {
    // Asked before the dialog opens, so that nobody confirms a deletion the guard would not take
    // at that moment.
    if (!m_guard->canSubmit()) {
        co_return;
    }
    // Declining ends here, before the guard or the session is involved.
    if (!co_await lifetime().guard(confirmAccountDeletion(this))) {
        co_return;
    }
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    co_await runWithBusyKey(u"settingsDeleteAccount"_s, [&controller]() -> QCoro::Task<> { co_await controller.deleteAccount(); });
}

QCoro::Task<> SettingsScreen::onPushRowTapped(PushAuthorization shown) {
    // Held as a shared pointer in the coroutine, so the object stays alive across the waits below.
    const std::shared_ptr<PushPermissionAccess> permission = read(pushPermissionAccessProvider);
    // The choice rests on the status the row showed when it was tapped. Any status other than
    // notDetermined, a granted one included, leads to the system's settings.
    if (shown != PushAuthorization::notDetermined) {
        if (!co_await lifetime().guard(permission->openSettings())) {
            showToast(this, pick(this, u"Your phone's settings could not be opened."_s, u"Утасны тохиргоог нээж чадсангүй."_s), true);
        }
        co_return;
    }
    const bool granted = co_await lifetime().guard(permission->askAgain());
    // Done for both answers and before the token is synced, so the row can show the new status
    // without waiting for that.
    container().invalidate(pushAuthorizationProvider);
    if (granted) {
        // The token is synced only after a grant; a refusal gets the message below.
        co_await lifetime().guard(permission->syncToken());
    } else {
        showToast(this,
                  pick(this, u"Notifications are off. Turn them on in your phone's settings."_s,
                       u"Мэдэгдэл унтраатай байна. Утасны тохиргооноос асаана уу."_s),
                  true);
    }
}

} // namespace ravolin
