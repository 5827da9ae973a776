/*
 * Draws and runs a text field of the auth forms: a rounded box with an optional icon and trailing
 * control, and an error line under it. Box, a QLineEdit, takes its outline from the owner's
 * m_error and passes Return to submitted(), while validate() sets m_error and the line below.
 * FormFields runs validate() over a whole form.
 */
#include "features/auth/ui/form_text_field.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/ui/themed_text.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Corner radius of the outlined box.
constexpr qreal kBoxRadius = 14;
// Outline widths when idle and when focused.
constexpr qreal kIdleBorder = 1;
constexpr qreal kFocusedBorder = 1.5;
// Height of the box.
constexpr int kBoxHeight = 52;
// Where the leading icon sits, its size, and the gap before the text.
constexpr int kIconInset = 14;
constexpr int kIconSize = 20;
constexpr int kIconGap = 10;
// Text padding at the start without an icon, and at the end.
constexpr int kTextInset = 16;
// Room kept at the end for a trailing control.
constexpr int kTrailingRoom = 48;
// Gap between the box and its error line.
constexpr int kErrorGap = 6;

} // namespace

class FormTextField::Box final : public QLineEdit {
public:
    explicit Box(FormTextField* owner) : QLineEdit(owner), m_owner(owner) {
        setFrame(false);
        setFixedHeight(kBoxHeight);
        setFont(TextTheme::app().bodyLarge.font());
        QPalette transparentBase = palette();
        // The line edit's own base colour would otherwise cover the box painted beneath the text.
        transparentBase.setColor(QPalette::Base, Qt::transparent);
        setPalette(transparentBase);
        updateMargins();
    }

    // Call updateMargins() after changing icon or trailing, or the text runs under them. trailing
    // turns null by itself when the control is destroyed.
    std::optional<AppIcon> icon;
    QPointer<QWidget> trailing;

    void updateMargins() {
        // The 2 taken off is the margin QLineEdit adds itself. With an icon the text starts at 14
        // + 20 + 10 = 44, without one at 16.
        setTextMargins(icon ? kIconInset + kIconSize + kIconGap - 2 : kTextInset - 2, 0,
                       trailing ? kTrailingRoom : kTextInset - 2, 0);
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        if (trailing) {
            trailing->move(width() - trailing->width() - 2, (height() - trailing->height()) / 2);
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Handled here and not passed on, so QLineEdit's returnPressed is not emitted for these
        // keys.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_owner->submitted();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        const AppPalette& palette = AppPalette::of(this);
        {
            // This painter must end before the base class paints the text, since two painters
            // cannot be active on one widget; the enclosing block sees to that.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const bool focused = hasFocus();
            const qreal width = focused ? kFocusedBorder : kIdleBorder;
            // A pen straddles its path, so pulling the path in by half the width keeps the whole
            // stroke inside the widget: 0.75 when focused.
            const qreal inset = width / 2;
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kBoxRadius, kBoxRadius);
            painter.fillPath(shape, palette.surface);
            const QColor outline = m_owner->m_error ? palette.danger : focused ? palette.accent : palette.border;
            painter.setPen(QPen(outline, width));
            painter.drawPath(shape);
            if (icon) {
                paintAppIcon(painter, *icon, QRectF(kIconInset, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                             focused ? palette.accent : palette.textSecondary);
            }
        }
        QLineEdit::paintEvent(event);
    }

private:
    FormTextField* m_owner;
};

FormTextField::FormTextField(const QString& key, QWidget* parent)
    : QWidget(parent), m_box(new Box(this)), m_errorLine(new ThemedText(this)) {
    m_box->setObjectName(key);
    m_errorLine->setObjectName(key + QStringLiteral("Error"));
    m_errorLine->setTextStyle(TextTheme::app().bodySmall);
    m_errorLine->setRole(PaletteRole::danger);
    m_errorLine->setWordWrap(true);
    m_errorLine->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kErrorGap);
    layout->addWidget(m_box);
    layout->addWidget(m_errorLine);
    // textEdited reports the user's edits only, so setText() does not call the handler. The local
    // copy keeps the running function alive if it replaces m_onChanged.
    connect(m_box, &QLineEdit::textEdited, this, [this] {
        if (m_onChanged) {
            const auto action = m_onChanged;
            action();
        }
    });
}

QLineEdit* FormTextField::lineEdit() const {
    return m_box;
}

QString FormTextField::text() const {
    return m_box->text();
}

void FormTextField::setText(const QString& text) {
    m_box->setText(text);
}

void FormTextField::setHint(const QString& hint) {
    m_box->setPlaceholderText(hint);
}

void FormTextField::setLeadingIcon(std::optional<AppIcon> icon) {
    m_box->icon = icon;
    m_box->updateMargins();
}

// trailing must not be null. setParent hides a widget, hence the show() at the end, and without a
// cursor of its own it would take the line edit's text cursor.
void FormTextField::setTrailing(QWidget* trailing) {
    trailing->setParent(m_box);
    trailing->setCursor(Qt::PointingHandCursor);
    m_box->trailing = trailing;
    m_box->updateMargins();
    trailing->show();
}

void FormTextField::setAutofillHints(const QStringList& hints) {
    m_autofillHints = hints;
    m_box->setProperty("autofillHints", hints);
}

// Without a validator any text passes. The box is repainted because its outline depends on
// m_error.
bool FormTextField::validate() {
    m_error = m_validator ? m_validator(text()) : std::nullopt;
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    m_box->update();
    return !m_error;
}

void FormTextField::submitted() {
    // Focus moves before the handler runs, so a handler that sets the focus itself has the last
    // word.
    if (m_keyboardAction == KeyboardAction::next) {
        m_box->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    }
    if (m_onSubmitted) {
        const auto action = m_onSubmitted;
        action();
    }
}

bool FormFields::validate() {
    bool valid = true;
    // Does not stop at the first failure, so every bad field shows its error at once. Fields
    // already destroyed are skipped, and a form without fields is valid.
    for (const QPointer<FormTextField>& field : m_fields) {
        if (field && !field->validate()) {
            valid = false;
        }
    }
    return valid;
}

} // namespace ravolin
