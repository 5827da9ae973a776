#include "features/auth/ui/welcome_panel.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "core/ui/brand_mark.h"
#include "features/auth/ui/auth_bubble.h"
#include "features/auth/ui/auto_fit_text.h"
#include "features/auth/ui/diagonal_gradient.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <optional>

namespace ravolin {

namespace {

// Corner radius of the card.
constexpr qreal kWelcomeCardRadius = 28;
// How far the gradient's end moves from the soft accent towards the surface.
constexpr double kGradientEndMix = 0.55;
// Insets of the text column inside the card.
constexpr int kSideInset = 44;
constexpr int kTopInset = 48;
constexpr int kBottomInset = 48;
// Height of the brand mark.
constexpr int kBrandHeight = 44;
// Gaps between the mark, the headline and the line below it.
constexpr int kBrandGap = 28;
constexpr int kHeadlineGap = 16;

struct BubblePlace {
    qreal diameter;
    qreal blur;
    std::optional<qreal> top, right, bottom, left;
};

const BubblePlace kPlaces[] = {
    {210, 0, -64, -56, std::nullopt, std::nullopt},
    {250, 0, std::nullopt, std::nullopt, -76, -64},
    {52, 2, 156, std::nullopt, std::nullopt, -20},
    {72, 2, std::nullopt, 40, 128, std::nullopt},
};

TextStyle headlineStyle() {
    return TextTheme::app().headlineLarge.withSize(40).withHeight(1.1).withLetterSpacing(-1.2);
}

TextStyle bodyStyle() {
    return TextTheme::app().bodyLarge.withSize(17).withHeight(1.5);
}

} // namespace

WelcomePanel::WelcomePanel(QWidget* parent)
    : QWidget(parent),
      m_scroll(new QScrollArea(this)),
      m_column(new QWidget),
      m_brand(new BrandMark(kBrandHeight, m_column)),
      m_headline(new AutoFitText(QString(), headlineStyle(), PaletteRole::textPrimary, m_column)),
      m_body(new AutoFitText(QString(), bodyStyle(), PaletteRole::textPrimary, m_column)) {
    setObjectName(QStringLiteral("welcomePanel"));
    m_headline->setObjectName(QStringLiteral("welcomeHeadline"));
    m_headline->setHeading(true);
    m_body->setObjectName(QStringLiteral("welcomeBody"));
    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(kSideInset, kTopInset, kSideInset, kBottomInset);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(m_brand, 0, Qt::AlignLeft);
    layout->addSpacing(kBrandGap);
    layout->addWidget(m_headline);
    layout->addSpacing(kHeadlineGap);
    layout->addWidget(m_body);
    layout->addStretch(1);
    m_scroll->setWidget(m_column);
    // The scroll area fills its widget's background; the card shows through instead.
    m_column->setAutoFillBackground(false);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
}

bool WelcomePanel::event(QEvent* event) {
    if (needsTexts(this, event)) {
        m_headline->setText(localizedText(this, QStringLiteral("Conversations that feel close."),
                                          QStringLiteral("Ойр дотно мэдрэмжтэй яриа.")));
        m_body->setText(localizedText(
            this,
            QStringLiteral("Message your friends, share your moments and call anyone — from any device."),
            QStringLiteral("Найзууддаа мессеж бичиж, мөч бүрээ хуваалцаж, хэн рүү ч залгаарай — ямар ч төхөөрөмжөөс.")));
    }
    return QWidget::event(event);
}

QRectF WelcomePanel::cardRect() const {
    return QRectF(rect());
}

void WelcomePanel::resizeEvent(QResizeEvent*) {
    arrange();
}

void WelcomePanel::arrange() {
    m_scroll->setGeometry(rect());
    const qreal maxWidth = std::max(0.0, cardRect().width() - 2 * kSideInset);
    m_headline->setMaximumTextWidth(maxWidth);
    m_body->setMaximumTextWidth(maxWidth);
}

void WelcomePanel::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    const CardLook look{size(), devicePixelRatioF(), palette.accentSoft.rgba(), palette.surface.rgba(),
                        palette.accent.rgba(), AppTheme::of(this).isDark()};
    if (m_card.isNull() || look != m_cardLook) {
        m_card = drawCard(look);
        m_cardLook = look;
    }
    QPainter(this).drawImage(0, 0, m_card);
}

QImage WelcomePanel::drawCard(const CardLook& look) const {
    const AppPalette& palette = AppPalette::of(this);
    const QRectF card = cardRect();
    // The gradient fills the whole picture, and only the corners outside the rounded card
    // are cleared: a gradient filled through the rounded shape costs a lookup per pixel.
    QImage layer = diagonalGradient(look.size * look.pixelRatio, card.size() * look.pixelRatio,
                                    {{0, palette.accentSoft}, {1, lerpColor(palette.accentSoft, palette.surface, kGradientEndMix)}});
    layer.setDevicePixelRatio(look.pixelRatio);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    // Odd-even filled, the picture's box less the card.
    QPainterPath corners;
    corners.addRect(QRectF(QPointF(), QSizeF(look.size)));
    corners.addRoundedRect(card, kWelcomeCardRadius, kWelcomeCardRadius);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(corners, Qt::transparent);
    // Bubbles land only where the card is, so its rounded corners cut them smoothly.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    for (const BubblePlace& place : kPlaces) {
        const qreal x = place.left ? card.left() + *place.left : card.right() - *place.right - place.diameter;
        const qreal y = place.top ? card.top() + *place.top : card.bottom() - *place.bottom - place.diameter;
        AuthBubblePicture(place.diameter, place.blur).paint(painter, QPointF(x, y), palette, look.dark);
    }
    painter.end();
    return layer;
}

} // namespace ravolin
