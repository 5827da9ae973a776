/*
 * Lets the user pick the light, dark or system theme from three cards. ThemeChooser creates the
 * cards, gives them their texts and switches them between a stack and a row as its own width
 * changes; each ThemeCard paints its frame, ring and check badge from the value of a
 * SelectionFade. A tap reports the mode through onChanged and leaves the selection as it is, so
 * the mark moves when the owner calls setCurrent().
 */
#include "features/me/theme_chooser.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"
#include "features/me/selection_fade.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// From this width on the cards stand side by side.
constexpr int kSideBySideWidth = 520;
// Between two cards.
constexpr int kCardGap = 10;
// The card's corners, and the ring drawn around a chosen card.
constexpr qreal kCardRadius = 16;
// Also the inset of the card's outline from the widget's edge, which leaves the ring exactly the
// room it needs.
constexpr qreal kRingWidth = 3;
// The icon's box and the icon in it.
constexpr int kIconBox = 40;
constexpr int kIconSize = 22;
// The check badge of a chosen card.
constexpr qreal kBadge = 20;

// Sets both the cards that exist and their order on screen; a mode missing here would get no card.
const QList<ThemeMode>& chooserOrder() {
    static const QList<ThemeMode> order{ThemeMode::light, ThemeMode::dark, ThemeMode::system};
    return order;
}

AppIcon modeIcon(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return AppIcon::sun;
    case ThemeMode::dark:
        return AppIcon::moon;
    case ThemeMode::system:
        break;
    }
    return AppIcon::settings;
}

} // namespace

// The rounded square behind a card's icon. Its fixed size lets the card's layout place it like any
// other widget.
class ThemeCard::IconBox final : public QWidget {
public:
    IconBox(AppIcon icon, QWidget* parent) : QWidget(parent), m_icon(icon) { setFixedSize(kIconBox, kIconBox); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& palette = AppPalette::of(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.accentSoft);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        // (40 - 22) / 2 = 9 px on each side, which leaves the icon its 22 px in the middle of the
        // box.
        const qreal inset = (kIconBox - kIconSize) / 2.0;
        paintAppIcon(painter, m_icon, QRectF(rect()).adjusted(inset, inset, -inset, -inset), palette.accent);
    }

private:
    AppIcon m_icon;
};

// The texts arrive later through setTexts(), and the card starts unselected with the icon to the
// left of the texts.
ThemeCard::ThemeCard(const QString& key, AppIcon icon, QWidget* parent)
    : TapTarget(parent),
      m_iconBox(new IconBox(icon, this)),
      m_title(new ThemedText(QString(), TextTheme::app().titleSmall, PaletteRole::textPrimary, this)),
      m_subtitle(new ThemedText(QString(), TextStyle(12, QFont::Medium), PaletteRole::textSecondary, this)),
      m_selection(new SelectionFade(this, false)) {
    setObjectName(key);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(14, 14, 14, 14);
    m_layout->setSpacing(12);
    m_layout->addWidget(m_iconBox, 0, Qt::AlignTop);
    m_texts = new QBoxLayout(QBoxLayout::TopToBottom);
    m_texts->setSpacing(2);
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_subtitle);
    // Takes up spare height below the subtitle, so the texts stay at the top when a card is
    // stretched to match a taller neighbour.
    m_texts->addStretch(1);
    m_layout->addLayout(m_texts, 1);
}

void ThemeCard::setTexts(const QString& title, const QString& subtitle) {
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
}

// A wide arrangement puts the icon above the texts, since cards standing side by side are narrow
// themselves. The same widgets stay in the layout and just its direction changes. An unchanged
// value returns early and causes no new layout pass.
void ThemeCard::setWide(bool wide) {
    if (wide == m_wide) {
        return;
    }
    m_wide = wide;
    m_layout->setDirection(wide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(wide ? 10 : 12);
    updateGeometry();
}

void ThemeCard::setSelected(bool selected) {
    m_selection->setSelected(selected);
}

bool ThemeCard::isSelected() const {
    return m_selection->isSelected();
}

// The order of painting matters: ring, surface, press shade, border, badge. Each step covers part
// of the one before it.
void ThemeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    const qreal strength = m_selection->value();
    const QRectF card = QRectF(rect()).adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
    if (strength > 0) {
        // The pen is 6 px wide and centred on the card's edge, so 3 px fall outside, filling the
        // inset, and 3 px inside, where the surface painted next covers them. The visible ring is
        // thus 3 px wide.
        painter.setPen(QPen(withOpacity(palette.accentSoft, strength), kRingWidth * 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card, kCardRadius, kCardRadius);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, kCardRadius, kCardRadius);
    painter.fillPath(shape, palette.surface);
    if (isPressed()) {
        painter.fillPath(shape, withOpacity(palette.textPrimary, 0.06));
    }
    // The border grows from 1 px to 2 px and moves from the border colour to the accent with the
    // fade: 1.5 px and an even mix at strength 0.5.
    painter.setPen(QPen(lerpColor(palette.border, palette.accent, strength), 1 + strength));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    if (strength > 0) {
        // The opacity applies to everything painted afterwards, so the badge has to come last.
        painter.setOpacity(strength);
        // Sits 8 px in from the card's top and right edges. In a widget 200 px wide the card ends
        // at 197, so the badge runs from 169 to 189, and its check mark is 20 - 2 * 4 = 12 px
        // wide.
        const QRectF badge(card.right() - kBadge - 8, card.top() + 8, kBadge, kBadge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.accent);
        painter.drawEllipse(badge);
        paintAppIcon(painter, AppIcon::check, badge.adjusted(4, 4, -4, -4), palette.onAccent);
    }
}

ThemeChooser::ThemeChooser(const QString& key, ThemeMode current, std::function<void(ThemeMode mode)> onChanged,
                           QWidget* parent)
    : QWidget(parent), m_current(current) {
    setObjectName(key);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kCardGap);
    // The mode is captured by value for each card, along with a copy of onChanged, which must hold
    // a callable because it is called without a check.
    for (const ThemeMode mode : chooserOrder()) {
        auto* card = new ThemeCard(u"themeCard-"_s + themeModeName(mode), modeIcon(mode), this);
        card->setSelected(mode == current);
        // The cards are this chooser's own: their callbacks go with it.
        card->setOnTap([onChanged, mode] { onChanged(mode); });
        m_layout->addWidget(card, 1);
        m_cards << std::pair(mode, card);
    }
    // Comes after the loop because arrange() also passes the arrangement on to every card in
    // m_cards.
    arrange(width());
}

// Gives null for a mode that has no card; light, dark and system each get one in the constructor.
ThemeCard* ThemeChooser::card(ThemeMode mode) const {
    for (const auto& [cardMode, card] : m_cards) {
        if (cardMode == mode) {
            return card;
        }
    }
    return nullptr;
}

// Marks the card of this mode and unmarks the others. It doesn't call onChanged, so showing a
// stored setting can't be mistaken for a choice by the user.
void ThemeChooser::setCurrent(ThemeMode mode) {
    m_current = mode;
    for (const auto& [cardMode, card] : m_cards) {
        card->setSelected(cardMode == mode);
    }
}

bool ThemeChooser::event(QEvent* event) {
    if (needsTexts(this, event)) {
        showTexts();
    }
    return QWidget::event(event);
}

// The direction is chosen from the new width before the base class handles the event.
void ThemeChooser::resizeEvent(QResizeEvent* event) {
    arrange(width());
    QWidget::resizeEvent(event);
}

void ThemeChooser::arrange(int width) {
    // Measures the chooser, not the window: 519 px still stacks the cards, while 520 px puts them
    // in a row, each about (520 - 2 * 10) / 3 = 166 px wide.
    const bool sideBySide = width >= kSideBySideWidth;
    // Most resize steps stay on the same side of the limit and end here, without touching the
    // cards or asking for a new layout.
    if (sideBySide == m_sideBySide && m_layout->count() > 0) {
        return;
    }
    m_sideBySide = sideBySide;
    m_layout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    for (const auto& [mode, card] : m_cards) {
        card->setWide(sideBySide);
    }
    updateGeometry();
}

void ThemeChooser::showTexts() {
    // Runs from event(), which can come before the chooser stands inside a localization scope; the
    // cards then keep the texts they have.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    for (const auto& [mode, card] : m_cards) {
        // Texts are chosen by mode and not by position, so chooserOrder() can change without
        // touching them.
        switch (mode) {
        case ThemeMode::light:
            card->setTexts(localizedText(this, u"Light"_s, u"Цайвар"_s), localizedText(this, u"Bright and clean"_s, u"Тод, цэвэрхэн"_s));
            break;
        case ThemeMode::dark:
            card->setTexts(localizedText(this, u"Dark"_s, u"Бараан"_s), localizedText(this, u"Easy on the eyes"_s, u"Нүдэнд зөөлөн"_s));
            break;
        case ThemeMode::system:
            card->setTexts(localizedText(this, u"System"_s, u"Утасны тохиргоогоор"_s),
                           localizedText(this, u"Matches your phone"_s, u"Утасныхаа горимыг дагана"_s));
            break;
        }
    }
}

} // namespace ravolin
