/*
 * Shows a one-field form that looks a person up by email or phone number and then moves to the
 * page of the match. Return in the field and the search button both start submit(), which checks
 * the text, runs the lookup through the submit guard and navigates on a hit. Changes in the guard
 * request a rebuild, and rebuild() copies its state and the last validation result into the
 * widgets. The constructor makes all the widgets before its first rebuildNow(), as rebuild() uses
 * them without null checks.
 */
#include "features/people/ui/find_people_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_client.h"
#include "core/theme/app_style.h"
#include "core/theme/text_style.h"
#include "core/ui/empty_state.h"
#include "core/ui/form_error_text.h"
#include "core/ui/navigation.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/ui/device_capabilities.h"
#include "features/feed/hidden_post_authors.h"
#include "features/people/people_lookup.h"
#include "features/people/ui/contacts_match_screen.h"
#include "features/people/ui/people_page_bar.h"

#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The screen's requests go with it.
const QString kScreenKey = u"find-people"_s;

} // namespace

FindPeopleScreen::FindPeopleScreen(QWidget* parent)
    : ConsumerWidget(parent), m_guard(new SubmitGuard(this, read(timerFactoryProvider))) {
    setObjectName(u"FindPeopleScreen"_s);
    // The busy state, the error text and the cooldown live in the guard alone, so without this
    // rebuild the button and the error line would go stale.
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    m_bar = new PeoplePageBar(u"find"_s, [this] { read(navigationProvider).pop(); }, this);

    // A child of the screen from the start: the contacts card reads the container.
    auto* form = new QWidget(this);
    form->setObjectName(u"findForm"_s);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(10);
    m_contactsCard = new ContactsEntryCard(form);
    column->addWidget(m_contactsCard);
    m_prompt = new EmptyState(AppIcon::personSearch, QString(), QString(), nullptr, form);
    m_prompt->setObjectName(u"findPrompt"_s);
    column->addWidget(m_prompt);
    m_fieldLabel = new ThemedText(QString(), TextStyle(13, QFont::DemiBold), PaletteRole::textSecondary, form);
    column->addWidget(m_fieldLabel);
    m_field = new QLineEdit(form);
    m_field->setObjectName(u"personSearch"_s);
    // Return bypasses the button's busy and countdown state, which is why submit() asks the guard
    // itself.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { detach(submit(), u"find people: lookup not run"_s); });
    column->addWidget(m_field);
    m_fieldError = new FormErrorText(QString(), form);
    m_fieldError->setObjectName(u"personSearchError"_s);
    column->addWidget(m_fieldError);
    m_error = new FormErrorText(QString(), form);
    m_error->setObjectName(u"findError"_s);
    column->addWidget(m_error);
    m_search = new PrimaryActionButton(QString(), [this] { detach(submit(), u"find people: lookup not run"_s); }, u"search"_s,
                                       std::nullopt, form);
    column->addWidget(m_search);
    column->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidget(form);
    // The form follows the viewport's width, which matters because the horizontal scroll bar is
    // off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_bar);
    page->addWidget(scroll, 1);
    rebuildNow();
}

FindPeopleScreen::~FindPeopleScreen() {
    // Disposed here, while the screen's members still exist; the base destructors run after this
    // body.
    m_guard->dispose();
}

bool FindPeopleScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void FindPeopleScreen::rebuild() {
    // Watched so that the token lives, and is cancelled, with the screen.
    watch(screenCancelTokenProvider(kScreenKey));
    m_contactsCard->setVisible(watch(deviceCapabilitiesProvider).contactsMatching);
    m_error->setMessage(m_guard->errorText().value_or(QString()));
    m_error->setVisible(m_guard->errorText().has_value());
    m_fieldError->setVisible(m_validation.has_value());
    setFieldError(m_field, m_validation.has_value());
    m_search->setBusy(m_guard->busy());
    m_search->setCountdown(m_guard->cooldown().remaining());
    // The states above need no texts and are applied in any case; titles and labels wait for a
    // rebuild that finds a localizations scope.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_bar->setTitle(localizedText(this, u"Find people"_s, u"Хүн хайх"_s));
    m_prompt->setTitle(localizedText(this, u"Enter the full email address or phone number."_s,
                                     u"Имэйл эсвэл утасны дугаарыг бүтнээр нь оруулна уу."_s));
    m_fieldLabel->setText(localizedText(this, u"Email or phone number"_s, u"Имэйл эсвэл утасны дугаар"_s));
    m_field->setAccessibleName(m_fieldLabel->text());
    m_search->setText(localizedText(this, u"Search"_s, u"Хайх"_s));
    // Only a check that has already failed is repeated, so a rebuild doesn't flag a field that was
    // never submitted.
    if (m_validation) {
        // In the language shown now.
        m_validation = validatePersonQuery(appLocalizationsOf(this), m_field->text());
        m_fieldError->setMessage(m_validation.value_or(QString()));
    }
}

// Ends without a request when the guard refuses or the text fails validation.
QCoro::Task<> FindPeopleScreen::submit() {
    if (!m_guard->canSubmit()) {
        co_return;
    }
    m_validation = validatePersonQuery(appLocalizationsOf(this), m_field->text());
    m_fieldError->setMessage(m_validation.value_or(QString()));
    requestRebuild();
    if (m_validation) {
        co_return;
    }
    // What the lookup needs is read before the wait and captured by value, so the inner coroutine
    // never touches the screen or a field edited meanwhile.
    const std::shared_ptr<PeopleLookupApi> api = read(peopleLookupApiProvider);
    const std::optional<qint64> me = signedInUserId(read(sessionControllerProvider));
    const CancelToken token = read(screenCancelTokenProvider(kScreenKey));
    const QString query = m_field->text();
    // Shared with the lookup, which runs on when the screen goes.
    const auto found = std::make_shared<std::optional<User>>();
    // The awaited result is only a bool, so the user comes back through found.
    const bool done = co_await lifetime().guard(m_guard->submit([api, query, token, found]() -> QCoro::Task<> {
        *found = co_await api->lookupUser(query, token);
    }));
    // found stays empty unless the lookup delivered a user, so it is tested before being
    // dereferenced below; a cancelled search must not navigate either.
    if (!done || !*found || token.isCancelled()) {
        co_return;
    }
    const Navigation& navigation = read(navigationProvider);
    // An empty me equals no id: with me 42, a found id 42 opens the me tab, while with no
    // signed-in id the same user opens as a profile.
    if ((*found)->id == me) {
        navigation.go(u"/home/me"_s);
    } else {
        navigation.goWith(u"/home/chats/find/profile"_s, **found);
    }
}

} // namespace ravolin
