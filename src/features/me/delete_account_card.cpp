/*
 * Draws a card in the danger colours with a title, a text and an outlined button, and hands the
 * busy and enabled states on to that button. The button is painted by hand: sizeHint measures the
 * label, contentBox centres the icon and label from that measure, and both the painting and the
 * spinner's placing start from that box, so they line up. Busy only swaps the icon for the
 * spinner; it is the enabled state that stops presses and fades the painting.
 */
#include "features/me/delete_account_card.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/themed_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace ravolin {

namespace {

// The button: height, corners, the bin or spinner before the label, and the gap after it.
constexpr int kButtonHeight = 40;
constexpr qreal kButtonRadius = 12;
constexpr int kIconSize = 18;
constexpr int kIconGap = 8;
constexpr int kButtonPadding = 16;
// The card's corners.
constexpr qreal kCardRadius = 16;
// Opacity of a button that takes no presses.
constexpr qreal kDisabledOpacity = 0.5;

TextStyle buttonStyle() {
    return TextStyle(14, QFont::Bold);
}

} // namespace

DangerOutlinedButton::DangerOutlinedButton(const QString& key, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), m_spinner(new ProgressSpinner(this, kIconSize)) {
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_spinner->hide();
    // Called without a check, so onPressed must not be empty.
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

void DangerOutlinedButton::setBusy(bool busy) {
    m_busy = busy;
    m_spinner->setVisible(busy);
    update();
}

QSize DangerOutlinedButton::sizeHint() const {
    // Rounded up, with a pixel to spare: the label is never cut.
    const int label = static_cast<int>(std::ceil(QFontMetricsF(buttonStyle().font()).horizontalAdvance(text()))) + 1;
    // A label exactly 80 wide counts as 81, which gives 32 + 18 + 8 + 81 = 139.
    return {2 * kButtonPadding + kIconSize + kIconGap + label, kButtonHeight};
}

QRectF DangerOutlinedButton::contentBox() const {
    // Takes the padding off the hint again, so 139 leaves 107 for the icon, gap and label. At the
    // hinted size the box starts at 16 across and (40 - 18) / 2 = 11 down; in a wider button it
    // stays centred.
    const qreal width = sizeHint().width() - 2.0 * kButtonPadding;
    return QRectF((this->width() - width) / 2, (height() - kIconSize) / 2.0, width, kIconSize);
}

bool DangerOutlinedButton::event(QEvent* event) {
    if (needsTexts(this, event) && LocalizationsScope::find(this)) {
        // The spinner has no text to read out, so it gets an accessible name in the current
        // language.
        m_spinner->setAccessibleName(localizedText(this, QStringLiteral("Loading"), QStringLiteral("Ачаалж байна")));
    }
    return QAbstractButton::event(event);
}

void DangerOutlinedButton::resizeEvent(QResizeEvent*) {
    // The spinner is a child widget and not part of the painting, so it has to be moved to the
    // icon's place whenever the size changes.
    const QRectF box = contentBox();
    m_spinner->setGeometry(QRect(qRound(box.left()), qRound(box.top()), kIconSize, kIconSize));
}

void DangerOutlinedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    if (!isEnabled()) {
        // Set before anything is drawn, so the outline, icon and label fade together.
        painter.setOpacity(kDisabledOpacity);
    }
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette.danger, 1.2));
    painter.setBrush(isDown() ? palette.dangerSoft : QColor(Qt::transparent));
    painter.drawRoundedRect(frame, kButtonRadius, kButtonRadius);
    const QRectF box = contentBox();
    // While busy the spinner covers this spot, so the icon is left out, and the label does not
    // shift.
    if (!m_busy) {
        paintAppIcon(painter, AppIcon::deleteOutline, QRectF(box.left(), box.top(), kIconSize, kIconSize), palette.danger);
    }
    painter.setPen(palette.danger);
    painter.setFont(buttonStyle().font());
    // The label starts 26 from the box's left edge, past the icon and the gap. The box is only as
    // high as the icon, so it grows by 4 at the top and bottom, and taller glyphs are not clipped.
    painter.drawText(box.adjusted(kIconSize + kIconGap, -4, 0, 4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text());
}

DeleteAccountCard::DeleteAccountCard(const QString& buttonKey, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent),
      m_title(new ThemedText(QString(), TextTheme::app().titleSmall, PaletteRole::danger)),
      m_text(new ThemedText(QString(), TextStyle(13, QFont::Medium), PaletteRole::textSecondary)),
      m_button(new DangerOutlinedButton(buttonKey, std::move(onPressed))) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setWordWrap(true);
    m_text->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // The title, text and button were made without a parent; adding them to this layout makes the
    // card their owner.
    column->addWidget(m_title);
    column->addWidget(m_text);
    column->addSpacing(4);
    column->addWidget(m_button, 0, Qt::AlignLeft);
}

void DeleteAccountCard::setTexts(const QString& title, const QString& text, const QString& buttonLabel) {
    m_title->setText(title);
    m_text->setText(text);
    m_button->setText(buttonLabel);
    m_button->setAccessibleName(buttonLabel);
    // The size hint follows the label, so the layout must ask for it again. If the size changes,
    // the resize also moves the spinner.
    m_button->updateGeometry();
}

void DeleteAccountCard::setBusy(bool busy) {
    m_button->setBusy(busy);
}

void DeleteAccountCard::setActionEnabled(bool enabled) {
    m_button->setEnabled(enabled);
}

void DeleteAccountCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    painter.setPen(QPen(palette.dangerBorder, 1));
    painter.setBrush(palette.dangerSoft);
    // Half a pixel inwards, so the outline, 1 wide, is not cut at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

} // namespace ravolin
