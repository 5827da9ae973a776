/*
 * Builds a list row from the parts it is given and tints it while pressed. The constructor fixes
 * the structure: widgets left out get no place, and there is no way to add them later. The title
 * and trailing text are made in every case, so their setters work on any row.
 */
#include "core/ui/person_tile.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "core/ui/themed_text.h"
#include "core/ui/unread_badge.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Gap between the leading control, the text column and the trailing control.
constexpr int kGap = 12;
// Gap between the title and what follows it on its line.
constexpr int kTitleGap = 6;
// Gap between the two lines.
constexpr int kLineGap = 3;
// Opacity of the pressed-state overlay.
constexpr double kPressedOpacity = 0.06;

} // namespace

PersonTile::PersonTile(const PersonTileParts& parts, QWidget* parent)
    : TapTarget(parent),
      m_title(new ThemedText(parts.title, sectionLabelStyle().withWeight(parts.titleWeight), PaletteRole::textPrimary, this)),
      m_trailingText(new ThemedText(parts.trailingText, TextTheme::app().bodySmall.withWeight(QFont::DemiBold),
                                    PaletteRole::textSecondary, this)) {
    setMinimumHeight(kMinTapTarget);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(parts.title);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(parts.padding);
    row->setSpacing(kGap);
    if (parts.leading) {
        row->addWidget(parts.leading, 0, Qt::AlignVCenter);
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(kLineGap);
    auto* firstLine = new QHBoxLayout;
    firstLine->setSpacing(kTitleGap);
    // The title takes no more than its own width, so what follows stays right beside it; the
    // stretch further on pushes the trailing text to the end of the line.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    firstLine->addWidget(m_title, 0);
    if (parts.titleTrailing) {
        firstLine->addWidget(parts.titleTrailing, 0, Qt::AlignVCenter);
    }
    firstLine->addStretch(1);
    m_trailingText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_trailingText->setVisible(!parts.trailingText.isEmpty());
    firstLine->addWidget(m_trailingText, 0, Qt::AlignVCenter);
    column->addLayout(firstLine);

    // Without a subtitle and a badge there is no second line, nor the 3 px gap above it.
    if (parts.subtitle || parts.badge) {
        auto* secondLine = new QHBoxLayout;
        secondLine->setSpacing(kTitleGap);
        if (parts.subtitle) {
            secondLine->addWidget(parts.subtitle, 1);
        } else {
            // Stands in for the subtitle, keeping the badge at the right end.
            secondLine->addStretch(1);
        }
        if (parts.badge) {
            secondLine->addWidget(parts.badge, 0, Qt::AlignVCenter);
        }
        column->addLayout(secondLine);
    }
    row->addLayout(column, 1);
    if (parts.trailing) {
        row->addWidget(parts.trailing, 0, Qt::AlignVCenter);
    }
}

// The text has no parent yet; the row's layout gives it one when it is passed as the subtitle.
ThemedText* PersonTile::subtitleText(const QString& text) {
    return new ThemedText(text, TextStyle(12, QFont::Medium), PaletteRole::textSecondary);
}

void PersonTile::setTitle(const QString& title) {
    m_title->setText(title);
    // Kept in step with the visible title for screen readers.
    setAccessibleName(title);
}

void PersonTile::setTrailingText(const QString& text) {
    m_trailingText->setText(text);
    m_trailingText->setVisible(!text.isEmpty());
}

void PersonTile::paintEvent(QPaintEvent*) {
    // Qt paints a widget before its children, so the tint lies behind the texts and controls.
    if (!isPressed()) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(AppPalette::of(this).textPrimary, kPressedOpacity));
}

} // namespace ravolin
