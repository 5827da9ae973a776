/*
 * Adds a show and hide button to the form's text field. A click runs flip(), which turns m_shown
 * over, and showState() then brings the echo mode, the icon and the button's texts in line with
 * it. The same showState() serves the constructor and the events that call for new texts.
 */
#include "features/auth/ui/password_field.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

namespace ravolin {

namespace {

// Tap area of the eye button, and its icon.
constexpr int kToggleSide = 44;
constexpr int kToggleIcon = 20;

} // namespace

// Has no signals of its own, so it needs no Q_OBJECT; the field listens to the inherited
// clicked().
class PasswordField::Toggle final : public QAbstractButton {
public:
    explicit Toggle(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("showPassword"));
        setFixedSize(kToggleSide, kToggleSide);
        // Tab reaches the button, but a mouse click leaves the focus in the line edit, so typing
        // can go on.
        setFocusPolicy(Qt::TabFocus);
    }

    AppIcon icon = AppIcon::eye;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Centres the icon in the tap area: (44 - 20) / 2 leaves 12 on each side.
        const QRectF box((width() - kToggleIcon) / 2.0, (height() - kToggleIcon) / 2.0, kToggleIcon, kToggleIcon);
        paintAppIcon(painter, icon, box, AppPalette::of(this).textSecondary);
    }
};

PasswordField::PasswordField(const QString& key, const QStringList& autofillHints, FieldValidator validator,
                             std::optional<KeyboardAction> action, std::function<void()> onSubmitted, QWidget* parent)
    : FormTextField(key, parent), m_toggle(new Toggle(this)) {
    setLeadingIcon(AppIcon::lock);
    setHint(QStringLiteral("••••••••"));
    setAutofillHints(autofillHints);
    setValidator(std::move(validator));
    // Without an action the base class keeps its default, KeyboardAction::done.
    if (action) {
        setKeyboardAction(*action);
    }
    setOnSubmitted(std::move(onSubmitted));
    lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    setTrailing(m_toggle);
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { flip(); });
    showState();
}

void PasswordField::flip() {
    m_shown = !m_shown;
    showState();
}

void PasswordField::showState() {
    lineEdit()->setEchoMode(m_shown ? QLineEdit::Normal : QLineEdit::Password);
    // The cast holds because the constructor puts a Toggle in m_toggle and nothing replaces it.
    // The icon shows what a press will do, not the present state.
    static_cast<Toggle*>(m_toggle)->icon = m_shown ? AppIcon::eyeOff : AppIcon::eye;
    // The icon is a plain member, so setting it does not repaint the button by itself.
    m_toggle->update();
    // Without a scope, as may be the case during construction, the tip waits for a later event.
    if (LocalizationsScope::find(this)) {
        const QString tip = m_shown ? localizedText(this, QStringLiteral("Hide password"), QStringLiteral("Нууц үгийг нуух"))
                                    : localizedText(this, QStringLiteral("Show password"), QStringLiteral("Нууц үгийг харуулах"));
        m_toggle->setToolTip(tip);
        m_toggle->setAccessibleName(tip);
    }
}

bool PasswordField::event(QEvent* event) {
    if (needsTexts(this, event)) {
        showState();
    }
    return FormTextField::event(event);
}

} // namespace ravolin
