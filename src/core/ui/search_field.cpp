/*
 * A one-line search input with its own rounded box, a search icon and a clear button that shows
 * while there is text. Two signals of the line edit are kept apart: textChanged, sent for every
 * change, adjusts the padding and the clear button, while textEdited, sent for the user's edits
 * alone, reports to m_onChanged. Setting the text from code therefore updates the look without
 * calling the handler, and clear() has to call it itself.
 */
#include "core/ui/search_field.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "core/ui/app_icon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Height of the field (at least the 43 px of a dense field, and a full tap target).
constexpr int kFieldHeight = kMinTapTarget;
// Where the search icon sits and how large it is.
constexpr int kIconInset = 14;
constexpr int kIconSize = 20;
// Gap between the icon and the text.
constexpr int kIconGap = 10;
// End padding while the field is empty, and while the clear button needs room.
constexpr int kEmptyEndPadding = 14;
constexpr int kClearEndPadding = 48;
// Side of the clear button's tap area, and of its icon.
constexpr int kClearSide = 48;
constexpr int kClearIcon = 20;
// Width of the focused outline, and how far its colour is from the fill to the accent.
constexpr qreal kFocusBorder = 2;
constexpr double kFocusBorderMix = 0.22;

} // namespace

// The line edit that also paints the field's background and icon. It is the parent of the clear
// button, which thus lies above the text area.
class SearchField::Box final : public QLineEdit {
public:
    explicit Box(QWidget* parent) : QLineEdit(parent) {
        setObjectName(QStringLiteral("searchBox"));
        setFrame(false);
        setFixedHeight(kFieldHeight);
        setFont(TextTheme::app().bodyMedium.font());
        // The box below is painted here; Qt's own panel must not cover it.
        QPalette transparentBase = palette();
        transparentBase.setColor(QPalette::Base, Qt::transparent);
        setPalette(transparentBase);
        setEndPadding(kEmptyEndPadding);
    }

    // The left margin is 14 + 20 + 10 - 2 = 42 px, clear of the icon, which ends at 34. The right
    // one changes with the clear button.
    void setEndPadding(int padding) { setTextMargins(kIconInset + kIconSize + kIconGap - 2, 0, padding, 0); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        // The clear button sits over the end edge.
        if (auto* clear = findChild<QAbstractButton*>()) {
            clear->move(width() - clear->width(), (height() - clear->height()) / 2);
        }
    }

    void paintEvent(QPaintEvent* event) override {
        const AppPalette& palette = AppPalette::of(this);
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            // The 1 px inset is half of the 2 px focus outline, which would otherwise be cut off
            // at the widget's edge.
            shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kFieldRadius, kFieldRadius);
            painter.fillPath(shape, palette.fieldFill);
            if (hasFocus()) {
                painter.setPen(QPen(lerpColor(palette.fieldFill, palette.accent, kFocusBorderMix), kFocusBorder));
                painter.drawPath(shape);
            }
            paintAppIcon(painter, AppIcon::search,
                         QRectF(kIconInset, (height() - kIconSize) / 2.0, kIconSize, kIconSize), palette.textSecondary);
        }
        // Comes last, so that text, cursor and selection are drawn over the box.
        QLineEdit::paintEvent(event);
    }
};

class SearchField::ClearButton final : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("searchClear"));
        setFixedSize(kClearSide, kClearSide);
        // Without a cursor of its own, the button would take over the line edit's text cursor.
        setCursor(Qt::ArrowCursor);
        // Reached by Tab, but a click leaves the focus in the field, so that typing can go on.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF icon(QPointF((width() - kClearIcon) / 2.0, (height() - kClearIcon) / 2.0), QSizeF(kClearIcon, kClearIcon));
        paintAppIcon(painter, AppIcon::close, icon, AppPalette::of(this).textSecondary);
    }
};

SearchField::SearchField(const QString& hint, QWidget* parent)
    : QWidget(parent), m_box(new Box(this)), m_clear(new ClearButton(m_box)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(kMinTapTarget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_box);
    m_box->setPlaceholderText(hint);
    // The field starts empty; textChanged() shows the button with the first text.
    m_clear->hide();
    connect(m_box, &QLineEdit::textChanged, this, [this] { textChanged(); });
    connect(m_box, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_onChanged) {
            // Run from a copy, so that the handler may replace itself or destroy the field during
            // the call.
            const auto action = m_onChanged;
            action(text);
        }
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { clear(); });
}

QLineEdit* SearchField::lineEdit() const {
    return m_box;
}

QAbstractButton* SearchField::clearButton() const {
    return m_clear;
}

QString SearchField::text() const {
    return m_box->text();
}

void SearchField::setText(const QString& text) {
    m_box->setText(text);
}

void SearchField::setHint(const QString& hint) {
    m_box->setPlaceholderText(hint);
}

void SearchField::setOnChanged(std::function<void(const QString&)> onChanged) {
    m_onChanged = std::move(onChanged);
}

void SearchField::setAutofocus(bool autofocus) {
    // Takes effect in showEvent(), so it has to be set before the field is shown.
    m_autofocus = autofocus;
}

void SearchField::clear() {
    m_box->clear();
    if (m_onChanged) {
        const auto action = m_onChanged;
        // QLineEdit::clear() sends no textEdited, so the handler is told here, even if the field
        // was already empty.
        action(QString());
    }
}

void SearchField::textChanged() {
    const bool hasText = !m_box->text().isEmpty();
    // The end padding for text equals the clear button's 48 px, so long text stops where the
    // button begins.
    m_box->setEndPadding(hasText ? kClearEndPadding : kEmptyEndPadding);
    m_clear->setVisible(hasText);
}

bool SearchField::event(QEvent* event) {
    if (needsTexts(this, event)) {
        // The button shows just an icon, so this name is what a screen reader has to go by; it is
        // set again whenever the texts are needed.
        m_clear->setAccessibleName(localizedText(this, QStringLiteral("Clear search"), QStringLiteral("Хайлтыг цэвэрлэх")));
    }
    return QWidget::event(event);
}

void SearchField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_autofocus && !m_focusedOnce) {
        // Focus is taken at one show at most; showing the field again later leaves the focus where
        // the user put it.
        m_focusedOnce = true;
        m_box->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace ravolin
