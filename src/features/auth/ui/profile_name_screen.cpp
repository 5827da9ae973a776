/*
 * Asks for a display name and saves it through the session controller. The constructor builds the
 * controls once, and rebuild() fills in their texts and the guard's state, again after each change
 * of the guard or the language. Return in the field and the button both run save(), which checks
 * the guard, validates the form and then submits through the guard. The cancel token is watched in
 * rebuild() and read in save() under the same key.
 */
#include "features/auth/ui/profile_name_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_client.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/form_error_text.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/data/session_controller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Longest display name, in code points.
constexpr qsizetype kMaxNameLength = 50;
// The key of the page's cancel token.
const QString kCancelKey = QStringLiteral("profile-name");
// Widest the form grows.
constexpr int kColumnWidth = 520;

} // namespace

// Returns the error text, or none when the name passes. A missing value counts as empty and fails.
// Length is counted in code points, not in QString's UTF-16 units: an emoji outside the basic
// plane counts as 1 here, though size() would say 2. Fifty such emoji therefore pass.
std::optional<QString> validateProfileName(const AppLocalizations& texts, const std::optional<QString>& value) {
    const QString trimmed = value.value_or(QString()).trimmed();
    const qsizetype length = trimmed.toUcs4().size();
    if (length >= 1 && length <= kMaxNameLength) {
        return std::nullopt;
    }
    return isMongolian(texts) ? QStringLiteral("Нэр 1–50 тэмдэгт байна") : QStringLiteral("Name must be 1 to 50 characters");
}

ProfileNameScreen::ProfileNameScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("ProfileNameScreen"));
    m_guard = new SubmitGuard(this, container().read(timerFactoryProvider));
    // The callbacks below belong to the screen's own controls, which go with it.
    const auto saveNow = [this] { detach(save(), QStringLiteral("profile name not saved")); };
    m_title = new ThemedText(QString(), TextTheme::app().titleLarge, PaletteRole::textPrimary);
    m_title->setObjectName(QStringLiteral("profileNameTitle"));
    m_label = new ThemedText(QString(), TextTheme::app().labelLarge.withWeight(QFont::Bold).withSize(13), PaletteRole::textPrimary);
    m_name = new FormTextField(QStringLiteral("name"));
    m_name->setAutofillHints({QStringLiteral("name")});
    m_name->lineEdit()->setInputMethodHints(Qt::ImhNone);
    // The language is looked up when the validator runs, so the error text is in the language of
    // that moment.
    m_name->setValidator(
        [this](const QString& value) -> std::optional<QString> { return validateProfileName(appLocalizationsOf(this), value); });
    m_name->setOnSubmitted(saveNow);
    m_error = new FormErrorText;
    m_submit = new PrimaryActionButton(QString(), saveNow);
    m_form.add(m_name);
    // A name the auth service already holds is just a starting text: it can be edited, and it goes
    // through the same validator on saving.
    if (const std::optional<QString>& appleName = container().read(authServiceProvider)->appleDisplayName()) {
        m_name->setText(*appleName);
    }

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("profileNameForm"));
    column->setMaximumWidth(kColumnWidth);
    auto* fields = new QVBoxLayout(column);
    fields->setContentsMargins(24, 16, 24, 24);
    fields->setSpacing(12);
    fields->addWidget(m_label);
    fields->addWidget(m_name);
    fields->addWidget(m_error);
    fields->addWidget(m_submit);
    fields->addStretch(1);
    auto* scroll = new QScrollArea;
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    // The form takes the width up to its maximum; the rest is shared on both sides.
    centred->addStretch(1);
    // With stretches of 1, 100 and 1, a width of 408 gives the form about 400. At 1000 it stops at
    // 520, which leaves 240 on each side.
    centred->addWidget(column, 100);
    centred->addStretch(1);
    scroll->setWidget(holder);
    // Lets the holder grow to the viewport's width; otherwise it would keep its own size and the
    // stretches would have nothing to share.
    scroll->setWidgetResizable(true);
    // Has to follow setWidget(), which turns the background fill on.
    holder->setAutoFillBackground(false);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* barRow = new QVBoxLayout(bar);
    barRow->setContentsMargins(24, 0, 24, 0);
    barRow->addWidget(m_title, 0, Qt::AlignVCenter);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(bar);
    page->addWidget(scroll, 1);

    // The guard's error and busy state reach the page through rebuild(), so each change asks for
    // one.
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });
    rebuildNow();
}

ProfileNameScreen::~ProfileNameScreen() {
    // Done in the destructor's body, while the screen's own members still exist.
    m_guard->dispose();
}

bool ProfileNameScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void ProfileNameScreen::rebuild() {
    // Watched so that the token lives, and is cancelled, with the page.
    watch(screenCancelTokenProvider(kCancelKey));
    // Comes after the watch, so the token is held even while there is no language to show texts
    // in.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_title->setText(localizedText(this, QStringLiteral("What's your name?"), QStringLiteral("Нэрээ оруулна уу")));
    const QString label = localizedText(this, QStringLiteral("Name"), QStringLiteral("Нэр"));
    m_label->setText(label);
    m_label->setAccessibleName(QString());
    // The visible label is a separate widget, so the line edit needs the name itself for assistive
    // technology.
    m_name->lineEdit()->setAccessibleName(label);
    m_submit->setLabel(localizedText(this, QStringLiteral("Continue"), QStringLiteral("Үргэлжлүүлэх")));
    showGuardError(m_error, *m_guard);
    showGuardOn(m_submit, *m_guard);
}

QCoro::Task<> ProfileNameScreen::save() {
    // The guard is asked first: a press it refuses does not run the validator or change the error
    // under the field.
    if (!m_guard->canSubmit() || !m_form.validate()) {
        co_return;
    }
    SessionController& controller = container().read(sessionControllerProvider.notifier());
    const QString name = m_name->text();
    const CancelToken token = read(screenCancelTokenProvider(kCancelKey));
    // The callback holds its own copies of the name and token. Nothing after this await touches
    // the screen, which may be gone by then; code added below would have to allow for that.
    co_await m_guard->submit([&controller, name, token]() { return controller.saveProfileName(name, token); });
}

} // namespace ravolin
