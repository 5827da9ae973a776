/*
 * Shows one settings section as a tappable tile with an icon and a title, and marks the selected
 * one. The title is a child label, while the icon, the tint and the press shade are painted by the
 * tile itself. setSelected() passes the state to a SelectionFade, and paintEvent() reads its
 * value() as a strength that blends the colours. Texts are set in event(), once a localization
 * scope can be found from the tile.
 */
#include "features/me/settings_section_tile.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"
#include "features/me/selection_fade.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace ravolin {

namespace {

// The icon, the gap after it, and the tile's corners.
constexpr int kIconSize = 22;
constexpr int kIconGap = 12;
constexpr qreal kRadius = 12;
// Space inside the tile.
constexpr QMargins kPadding{14, 10, 14, 10};

} // namespace

SettingsSectionTile::SettingsSectionTile(SettingsSection section, bool selected, QWidget* parent)
    : TapTarget(parent),
      m_section(section),
      m_title(new ThemedText(QString(), TextTheme::app().titleSmall, PaletteRole::textPrimary, this)),
      m_selection(new SelectionFade(this, selected)) {
    setObjectName(QStringLiteral("settingsTile-") + settingsSectionName(section));
    setMinimumHeight(kMinTapTarget);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setWordWrap(true);
    m_title->setMaxLines(2);
    m_title->setRole(selected ? PaletteRole::accentStrong : PaletteRole::textPrimary);
    auto* row = new QHBoxLayout(this);
    // The icon is painted and not part of the layout, so the left margin keeps its place free: 14
    // + 22 + 12 = 48 px before the title.
    row->setContentsMargins(kPadding.left() + kIconSize + kIconGap, kPadding.top(), kPadding.right(), kPadding.bottom());
    row->addWidget(m_title, 1, Qt::AlignVCenter);
}

// The title is given its new role right away; the tint and the icon follow the fade's value as it
// moves.
void SettingsSectionTile::setSelected(bool selected) {
    m_selection->setSelected(selected);
    m_title->setRole(selected ? PaletteRole::accentStrong : PaletteRole::textPrimary);
}

bool SettingsSectionTile::isSelected() const {
    return m_selection->isSelected();
}

bool SettingsSectionTile::event(QEvent* event) {
    // Without a scope the texts stay as they are. The event goes on to TapTarget in either case,
    // which its own handling depends on.
    if (needsTexts(this, event) && LocalizationsScope::find(this)) {
        const QString title = settingsSectionTitle(appLocalizationsOf(this), m_section);
        m_title->setText(title);
        setToolTip(title);
        setAccessibleName(title);
    }
    return TapTarget::event(event);
}

void SettingsSectionTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    const qreal strength = m_selection->value();
    if (strength > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(palette.accentSoft, strength));
        painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    if (isPressed()) {
        painter.fillRect(rect(), withOpacity(palette.textPrimary, 0.06));
    }
    // Centres the icon vertically: in a tile 48 px high it starts at (48 - 22) / 2 = 13. At
    // strength 0.5 its colour lies halfway between the two palette colours.
    const QRectF icon(kPadding.left(), (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    paintAppIcon(painter, settingsSectionIcon(m_section), icon, lerpColor(palette.textSecondary, palette.accentStrong, strength));
}

} // namespace ravolin
