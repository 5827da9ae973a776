/*
 * Builds the panel of each settings section and fills it from a SettingsView. The constructors
 * create the rows, switches and cards once and wire them to the callbacks in SettingsActions;
 * translated texts wait for present(), which sets the panel's title and subtitle and then hands
 * the view to the section's presentContent(). A tap calls an action, and the values kept in the
 * panel change with a later present(). What a tap handler needs between two such calls, such as
 * the e-mail address or the presence value, lives in members that presentContent() refreshes.
 */
#include "features/me/settings_section_panels.h"

#include "core/l10n/localizations_scope.h"
#include "core/ui/divider.h"
#include "core/ui/list_section_row.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/segmented_choice.h"
#include "core/ui/settings_switch.h"
#include "core/ui/themed_text.h"
#include "features/me/delete_account_card.h"
#include "features/me/profile_summary_card.h"
#include "features/me/settings_panel.h"
#include "features/me/theme_chooser.h"

#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The busy key of the password row and of the delete card.
const QString kPasswordKey = u"settingsPassword"_s;
// SettingsView::busyKey is compared with these same strings, so whoever starts an action must
// report exactly this key for the spinner or the busy card to appear.
const QString kDeleteKey = u"settingsDeleteAccount"_s;
// The spinner of a busy row.
constexpr int kSpinnerSize = 18;
// Above the delete card.
constexpr int kDeleteCardGap = 22;
// Side room of the controls that are no rows (the theme cards, the language choice).
constexpr QMargins kControlPadding{16, 6, 16, 12};

QString pick(const QWidget* context, const QString& english, const QString& mongolian) {
    return localizedText(context, english, mongolian);
}

// The title starts empty because it depends on the active language; presentContent() sets it on
// every call.
ListSectionRow* row(AppIcon icon, const QString& key) {
    auto* made = new ListSectionRow(icon, QString());
    made->setObjectName(key);
    return made;
}

// A control with the side room of a group's rows.
QWidget* padded(QWidget* control) {
    // Adding the control to the layout makes it a child of the holder, so it is deleted together
    // with the holder. The holder itself has no parent yet.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(kControlPadding);
    layout->addWidget(control);
    return holder;
}

// Each language builds its whole sentence, because the number stands first in Mongolian and near
// the end in English: 12 gives "Try again in 12 s".
QString countdownText(const QWidget* context, int seconds) {
    return isMongolian(appLocalizationsOf(context)) ? QString::number(seconds) + u" секундын дараа оролдоно уу"_s
                                                    : u"Try again in "_s + QString::number(seconds) + u" s"_s;
}

// notDetermined leaves the switch and takes the last text. A status that has not been read at all
// is a different case, which the caller handles by showing no value.
QString pushStatusText(const QWidget* context, PushAuthorization status) {
    switch (status) {
    case PushAuthorization::allowed: return pick(context, u"Allowed"_s, u"Зөвшөөрсөн"_s);
    case PushAuthorization::denied: return pick(context, u"Not allowed"_s, u"Зөвшөөрөөгүй"_s);
    case PushAuthorization::notDetermined: break;
    }
    return pick(context, u"Not asked yet"_s, u"Асуугаагүй"_s);
}

} // namespace

// m_panel is declared before m_section and so is initialised first; its key is therefore built
// from the parameter, not from the member. The layout makes the panel a child of this widget.
SettingsSectionPanel::SettingsSectionPanel(SettingsSection section, QWidget* parent)
    : QWidget(parent), m_panel(new SettingsPanel(u"settingsPanel-"_s + settingsSectionName(section))), m_section(section) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_panel);
}

// The texts are looked up from this widget on every call, so a change of language shows after the
// next present(). The constructor can't do this work itself, because presentContent() is pure
// virtual at that point.
void SettingsSectionPanel::present(const SettingsView& view) {
    const AppLocalizations& texts = appLocalizationsOf(this);
    m_panel->setTitle(settingsSectionTitle(texts, m_section));
    m_panel->setSubtitle(settingsSectionSubtitle(texts, m_section));
    presentContent(view);
}

// The new panel has no parent, so the caller must place it in a widget tree or delete it. The
// account panel alone takes over mediaCache; for the other sections this reference is dropped on
// return.
SettingsSectionPanel* makeSettingsSectionPanel(SettingsSection section, const SettingsActions& actions,
                                               std::shared_ptr<CachedImageLoader> mediaCache) {
    switch (section) {
    case SettingsSection::account:
        return new AccountSettingsPanel(actions, std::move(mediaCache));
    case SettingsSection::privacy:
        return new PrivacySettingsPanel(actions);
    case SettingsSection::notifications:
        return new NotificationSettingsPanel(actions);
    case SettingsSection::appearance:
        break;
    }
    return new AppearanceSettingsPanel(actions);
}

// The actions are copied into m_actions, so the password row's handler doesn't depend on the
// caller's object staying alive.
AccountSettingsPanel::AccountSettingsPanel(const SettingsActions& actions, std::shared_ptr<CachedImageLoader> mediaCache)
    : SettingsSectionPanel(SettingsSection::account, nullptr),
      m_actions(actions),
      m_summary(new ProfileSummaryCard(std::move(mediaCache), actions.editProfile)),
      m_summaryDivider(new Divider),
      m_displayName(row(AppIcon::badge, u"settingsDisplayName"_s)),
      m_emailRow(row(AppIcon::mail, u"settingsEmail"_s)),
      m_password(row(AppIcon::lock, kPasswordKey)),
      m_delete(new DeleteAccountCard(kDeleteKey, actions.deleteAccount)) {
    m_displayName->setOnTap(actions.editProfile);
    // The panel's own row: the callback goes with it.
    m_password->setOnTap([this] {
        // The address is read at the time of the tap, so the link goes to the one last presented.
        // Before the first present(), or for an account with no e-mail, the tap does nothing.
        if (m_email) {
            m_actions.sendPasswordLink(*m_email);
        }
    });
    // m_personal is declared ahead of its rows, so it is built here in the body, once they exist,
    // and not in the initialiser list.
    m_personal = new SettingsGroup({m_displayName, m_emailRow, m_password});
    m_panel->addContent(m_summary);
    m_panel->addContent(m_summaryDivider);
    m_panel->addContent(m_personal);
    m_panel->addGap(kDeleteCardGap);
    auto* deleteHolder = new QWidget;
    auto* deleteLayout = new QVBoxLayout(deleteHolder);
    deleteLayout->setContentsMargins(16, 0, 16, 8);
    deleteLayout->addWidget(m_delete);
    m_panel->addContent(deleteHolder);
}

// Handles a missing account as well: the summary and its divider are hidden and the name and
// e-mail values become empty, while the titles are still set.
void AccountSettingsPanel::presentContent(const SettingsView& view) {
    const std::optional<UserAccount>& account = view.account;
    m_summary->setVisible(account.has_value());
    m_summaryDivider->setVisible(account.has_value());
    if (account) {
        m_summary->setAccount(*account);
    }
    // Must come before the rows below, which take the e-mail value and the password row's
    // visibility from m_email. Without an account it is cleared, so an earlier address can't be
    // used by a later tap.
    m_email = account ? account->email : std::nullopt;

    m_personal->setTitle(pick(this, u"Personal information"_s, u"Хувийн мэдээлэл"_s));
    m_displayName->setTitle(pick(this, u"Display name"_s, u"Нэр"_s));
    // A missing account, a missing name and a name of spaces alone all end up as an empty value.
    m_displayName->setValue(account ? account->displayName.value_or(QString()).trimmed() : QString(), PaletteRole::textPrimary);
    m_emailRow->setTitle(pick(this, u"Email"_s, u"Имэйл"_s));
    m_emailRow->setValue(m_email.value_or(QString()));

    // The password row needs both an address to send the link to and an identity that can sign in
    // with a password; with either one missing it is hidden.
    m_personal->setRowShown(m_password, m_email.has_value() && view.passwordSignIn);
    m_password->setTitle(pick(this, u"Password"_s, u"Нууц үг"_s));
    // The threshold is the one canSubmit() uses, so the countdown is shown exactly while the
    // cooldown blocks the row. A cooldown of 30 gives "Try again in 30 s", and 0 brings back the
    // normal subtitle.
    m_password->setSubtitle(view.cooldown >= 1 ? countdownText(this, view.cooldown)
                                               : pick(this, u"Send a link to choose a new one"_s, u"Шинэ нууц үг сонгох холбоог авах"_s));
    m_password->setEnabled(view.canSubmit());
    if (view.busyWith(kPasswordKey)) {
        // A spinner already in place is kept, so repeated calls during one action don't build
        // another or start its animation again. Its accessible name is set when it is created.
        if (!m_password->trailing()) {
            auto* spinner = new ProgressSpinner(nullptr, kSpinnerSize);
            spinner->setAccessibleName(pick(this, u"Loading"_s, u"Ачаалж байна"_s));
            m_password->setTrailing(spinner);
        }
    } else {
        m_password->setTrailing(nullptr);
    }

    const QString deleteTitle = pick(this, u"Delete account"_s, u"Бүртгэл устгах"_s);
    m_delete->setTexts(deleteTitle,
                       pick(this,
                            u"Deletes your profile, posts and this phone's chat history. Messages you sent and your call history "
                            u"stay in others' chats as “Deleted user”. You confirm in the next step."_s,
                            u"Таны профайл, пост болон энэ утсан дээрх чатын түүх устна. Таны илгээсэн мессеж, дуудлагын түүх "
                            u"бусдын чатад «Устгагдсан хэрэглэгч» нэрээр үлдэнэ. Дараагийн алхамд баталгаажуулна."_s),
                       deleteTitle);
    // Busy and enabled are separate states. While the password link is being sent,
    // busyWith(kDeleteKey) is false but canSubmit() is false too, so the card takes no action
    // without looking busy itself.
    m_delete->setBusy(view.busyWith(kDeleteKey));
    m_delete->setActionEnabled(view.canSubmit());
}

// The switch starts on, matching the initial value of m_showPresence, until the first present()
// sets both from the account.
PrivacySettingsPanel::PrivacySettingsPanel(const SettingsActions& actions)
    : SettingsSectionPanel(SettingsSection::privacy, nullptr),
      m_actions(actions),
      m_presence(row(AppIcon::eye, u"settingsShowPresence"_s)),
      m_blocked(row(AppIcon::block, u"settingsBlockedUsers"_s)) {
    // The panel's own controls: their callbacks go with it.
    m_presenceSwitch = new SettingsSwitch(true, [this](bool show) { m_actions.setShowPresence(show); });
    m_presenceSwitch->setObjectName(u"settingsShowPresenceSwitch"_s);
    m_presence->setTrailing(m_presenceSwitch);
    // The row asks for the opposite of the last presented value: with the status shown, a tap
    // sends false. m_showPresence itself is left alone here and changes in presentContent().
    m_presence->setOnTap([this] { m_actions.setShowPresence(!m_showPresence); });
    m_blocked->setOnTap(actions.openBlocked);
    m_visibility = new SettingsGroup({m_presence});
    m_safety = new SettingsGroup({m_blocked});
    m_panel->addContent(m_visibility);
    m_panel->addContent(m_safety);
}

void PrivacySettingsPanel::presentContent(const SettingsView& view) {
    // Without an account the status counts as shown, the same default the member starts with.
    m_showPresence = view.account ? view.account->showPresence : true;
    m_visibility->setTitle(pick(this, u"Your visibility"_s, u"Таны харагдах байдал"_s));
    m_presence->setTitle(pick(this, u"Show my online status"_s, u"Онлайн төлөвөө харуулах"_s));
    m_presence->setSubtitle(pick(this, u"Friends and people you chat with see when you are online."_s,
                                 u"Найзууд болон харилцагчид таны онлайн байхыг харна."_s));
    m_presenceSwitch->setValue(m_showPresence);
    // Reads the text back from the row's label, so it must follow the row's setTitle() above;
    // otherwise the switch would carry the title of the previous call.
    m_presenceSwitch->setAccessibleName(m_presence->titleLabel()->text());
    // Neither the row nor its switch reacts while the guard is busy or cooling down.
    m_presence->setEnabled(view.canSubmit());
    m_safety->setTitle(pick(this, u"Safety"_s, u"Аюулгүй байдал"_s));
    m_blocked->setTitle(pick(this, u"Blocked people"_s, u"Блоклосон хүмүүс"_s));
}

// Two groups are built: the push permission of the phone, and one switch row for each kind of
// entry in the notifications list. The push row gets its tap handler in presentContent(), because
// it depends on the status.
NotificationSettingsPanel::NotificationSettingsPanel(const SettingsActions& actions)
    : SettingsSectionPanel(SettingsSection::notifications, nullptr),
      m_onPushRowTapped(actions.onPushRowTapped),
      m_push(row(AppIcon::bell, u"settingsPushPermission"_s)) {
    m_push->valueLabel()->setObjectName(u"settingsPushState"_s);
    m_phone = new SettingsGroup({m_push});
    m_panel->addContent(m_phone);
    // One entry per switch row. The member pointer names the NotificationSettings field the row
    // shows, which lets presentContent() fill every row in a single loop.
    const struct {
        AppIcon icon;
        QString key;
        bool NotificationSettings::*value;
        std::function<void(bool)> set;
    } switches[] = {
        {AppIcon::chat, u"settingsNotifyMessages"_s, &NotificationSettings::messages, actions.setMessages},
        {AppIcon::personAdd, u"settingsNotifyRequests"_s, &NotificationSettings::friendRequests, actions.setFriendRequests},
        {AppIcon::missedCall, u"settingsNotifyMissedCalls"_s, &NotificationSettings::missedCalls, actions.setMissedCalls},
    };
    m_list = new SettingsGroup;
    // The tap handler copies entry.set, because the table is local and ends with the constructor.
    // It asks the switch for its value at the time of the tap, so it needs no stored copy of the
    // setting.
    for (const auto& entry : switches) {
        ListSectionRow* made = row(entry.icon, entry.key);
        auto* control = new SettingsSwitch(true, entry.set);
        control->setObjectName(entry.key + u"Switch"_s);
        made->setTrailing(control);
        // The row stores the opposite of what its switch shows.
        made->setOnTap([control, set = entry.set] { set(!control->value()); });
        m_list->addRow(made);
        // The order of m_rows is the order of the table above, and presentContent() relies on it
        // to find each row's texts by index.
        m_rows << SwitchRow{made, control, entry.value, entry.set};
    }
    m_panel->addContent(m_list);
}

void NotificationSettingsPanel::presentContent(const SettingsView& view) {
    const std::optional<PushAuthorization> status = view.pushStatus;
    m_phone->setTitle(pick(this, u"On this phone"_s, u"Энэ утас дээр"_s));
    m_push->setTitle(pick(this, u"Push notifications"_s, u"Утасны мэдэгдэл"_s));
    // An empty optional is not equal to denied, so a status not read yet gets the general subtitle
    // and not the hint to open the phone's settings.
    m_push->setSubtitle(status == PushAuthorization::denied
                            ? pick(this, u"Off on this phone. Tap to open its settings."_s,
                                   u"Энэ утсан дээр унтраатай. Утасны тохиргоог нээхийн тулд дарна уу."_s)
                            : pick(this, u"Messages and calls while Ravolin is closed"_s,
                                   u"Ravolin хаалттай үед мессеж, дуудлагын мэдэгдэл"_s));
    m_push->setValue(status ? pushStatusText(this, *status) : QString());
    // While the status is still being read the row takes no tap.
    if (status) {
        // The status is captured by value, so the callback receives the one on display when the
        // row was tapped. Each present() replaces the handler along with the text.
        m_push->setOnTap([action = m_onPushRowTapped, shown = *status] { action(shown); });
    } else {
        m_push->setOnTap({});
    }

    m_list->setTitle(pick(this, u"In the notifications list"_s, u"Мэдэгдлийн жагсаалтад"_s));
    // Must list the same kinds in the same order as the constructor's table: texts[1] belongs to
    // m_rows[1], the friend requests. A further row needs a further entry here, since the loop
    // below runs over m_rows and would otherwise index past the end.
    const struct {
        QString title;
        QString subtitle;
    } texts[] = {
        {pick(this, u"Messages"_s, u"Мессеж"_s),
         pick(this, u"Chats with unread messages appear in the list"_s, u"Уншаагүй мессежтэй чатууд жагсаалтанд гарна"_s)},
        {pick(this, u"Friend requests"_s, u"Найзын хүсэлт"_s),
         pick(this, u"Requests waiting for an answer appear in the list"_s, u"Хариу хүлээж буй хүсэлтүүд жагсаалтанд гарна"_s)},
        {pick(this, u"Missed calls"_s, u"Аваагүй дуудлага"_s),
         pick(this, u"Calls you did not answer in the last 7 days appear in the list"_s,
              u"Сүүлийн 7 хоногт аваагүй дуудлагууд жагсаалтанд гарна"_s)},
    };
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const SwitchRow& entry = m_rows[i];
        entry.row->setTitle(texts[i].title);
        entry.row->setSubtitle(texts[i].subtitle);
        // entry.value is resolved first and then applied to view.notifications, so the first row
        // reads messages, the second friendRequests and the third missedCalls.
        entry.control->setValue(view.notifications.*entry.value);
        entry.control->setAccessibleName(texts[i].title);
    }
}

AppearanceSettingsPanel::AppearanceSettingsPanel(const SettingsActions& actions)
    : SettingsSectionPanel(SettingsSection::appearance, nullptr),
      m_theme(new ThemeChooser(u"settingsTheme"_s, ThemeMode::system, actions.setThemeMode)) {
    // The system option has no label yet because its text is translated in presentContent(). The
    // two language names are written the same way in either language.
    const QList<SegmentOption> options{
        {u"system"_s, QString()},
        {u"mn"_s, u"Монгол"_s},
        {u"en"_s, u"English"_s},
    };
    m_language = new SegmentedChoice(u"settingsLanguage"_s, QString(), options, u"system"_s,
                                     [set = actions.setLanguage](const QVariant& value) {
                                         // The choice needs a value for every option, while the
                                         // settings express "follow the system" as no code. So
                                         // "system" becomes nullopt and "mn" is passed on as "mn";
                                         // presentContent() does the reverse with value_or().
                                         const QString code = value.toString();
                                         set(code == u"system"_s ? std::nullopt : std::optional<QString>(code));
                                     });
    m_themeGroup = new SettingsGroup({padded(m_theme)});
    m_languageGroup = new SettingsGroup({padded(m_language)});
    m_panel->addContent(m_themeGroup);
    m_panel->addContent(m_languageGroup);
}

void AppearanceSettingsPanel::presentContent(const SettingsView& view) {
    m_themeGroup->setTitle(pick(this, u"Theme"_s, u"Өнгөний горим"_s));
    m_theme->setCurrent(view.appSettings.themeMode);
    const QString language = pick(this, u"Language"_s, u"Хэл"_s);
    m_languageGroup->setTitle(language);
    m_language->setSemanticLabel(language);
    // The labels go by position and must keep the order of the options given in the constructor:
    // system, mn, en.
    m_language->setLabels({pick(this, u"System"_s, u"Утасны тохиргоогоор"_s), u"Монгол"_s, u"English"_s});
    m_language->setSelected(view.appSettings.language.value_or(u"system"_s));
}

} // namespace ravolin
