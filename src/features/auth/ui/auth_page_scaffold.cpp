/*
 * Builds an auth page as a scrolling column over the auth background. The constructor stacks the
 * top row, headline, subtitle and m_body in the column, puts the column in the scroll area and
 * hands that to the background. Pages then append their controls to m_body in the order they
 * should appear. On a resize the background fills the page and the column gets equal side margins.
 */
#include "features/auth/ui/auth_page_scaffold.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/ui/app_icon.h"
#include "core/ui/brand_mark.h"
#include "core/ui/themed_text.h"
#include "features/auth/ui/auth_background.h"
#include "features/auth/ui/auto_fit_text.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Height of the top row, and of the brand mark in it.
constexpr int kTopRowHeight = 56;
constexpr int kBrandHeight = 34;
// Side of the back button's tap area, and of its arrow.
constexpr int kBackSide = 48;
constexpr int kBackIcon = 24;
// Widest the page's column grows, and its padding.
constexpr int kColumnMaxWidth = 520;
constexpr int kSidePadding = 24;
constexpr int kTopPadding = 8;
constexpr int kBottomPadding = 32;
// Gaps: below the top row, below the title, below the subtitle, between the controls.
constexpr int kTopRowGap = 24;
constexpr int kTitleGap = 8;
constexpr int kSubtitleGap = 24;
constexpr int kChildGap = 14;

TextStyle titleStyle() {
    return TextTheme::app().headlineMedium.withWeight(QFont::ExtraBold).withSize(30).withHeight(1.15).withLetterSpacing(-1);
}

// The round back arrow of the top row. The base class handles pressing and clicking; this one adds
// the look and the localized label, which serves as both tooltip and accessible name.
class BackButton final : public QAbstractButton {
public:
    explicit BackButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("back"));
        setFixedSize(kBackSide, kBackSide);
        setCursor(Qt::PointingHandCursor);
        // Has Qt repaint the button when the pointer enters or leaves, which the underMouse() test
        // in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    bool event(QEvent* event) override {
        if (needsTexts(this, event)) {
            const QString label = localizedText(this, QStringLiteral("Back"), QStringLiteral("Буцах"));
            setToolTip(label);
            setAccessibleName(label);
        }
        return QAbstractButton::event(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& palette = AppPalette::of(this);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            QColor hover = palette.textPrimary;
            hover.setAlphaF(isDown() ? 0.12 : 0.08);
            painter.setBrush(hover);
            painter.drawEllipse(rect());
        }
        const QRectF icon((width() - kBackIcon) / 2.0, (height() - kBackIcon) / 2.0, kBackIcon, kBackIcon);
        paintAppIcon(painter, AppIcon::arrowBack, icon, palette.textPrimary);
    }
};

} // namespace

AuthPageScaffold::AuthPageScaffold(const QString& title, std::optional<QString> subtitle, std::optional<QString> formKey,
                                   std::function<void()> backAction, QWidget* parent)
    : QWidget(parent),
      m_scroll(new QScrollArea),
      m_column(new QWidget),
      m_body(new QVBoxLayout),
      m_brand(new BrandMark(kBrandHeight)),
      m_headline(new AutoFitHeadline(title, titleStyle())),
      m_subtitle(new ThemedText(subtitle.value_or(QString()), TextTheme::app().bodyLarge.withSize(15), PaletteRole::textSecondary)) {
    setObjectName(QStringLiteral("authPage"));
    m_column->setObjectName(formKey.value_or(QStringLiteral("authColumn")));
    m_headline->setObjectName(QStringLiteral("authTitle"));
    m_subtitle->setObjectName(QStringLiteral("authSubtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(subtitle.has_value());

    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(4);
    // An empty function means no back action: m_back stays null and the brand mark starts the row.
    if (backAction) {
        m_back = new BackButton(m_column);
        QObject::connect(m_back, &QAbstractButton::clicked, m_back, [backAction] { backAction(); });
        topRow->addWidget(m_back, 0, Qt::AlignVCenter);
    }
    topRow->addWidget(m_brand, 0, Qt::AlignVCenter);
    topRow->addStretch(1);
    auto* topBox = new QWidget(m_column);
    topBox->setObjectName(QStringLiteral("authTopRow"));
    topBox->setFixedHeight(kTopRowHeight);
    // Installing the layout also makes topBox the parent of the back button and the brand mark.
    topBox->setLayout(topRow);

    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(kChildGap);

    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(kSidePadding, kTopPadding, kSidePadding, kBottomPadding);
    // Zero, so the gaps are exactly the spacers added between the items.
    column->setSpacing(0);
    column->addWidget(topBox);
    column->addSpacing(kTopRowGap);
    column->addWidget(m_headline);
    column->addSpacing(kTitleGap);
    column->addWidget(m_subtitle);
    column->addSpacing(kSubtitleGap);
    column->addLayout(m_body);
    // Takes up spare height on tall pages, so the controls stay at the top instead of spreading
    // out.
    column->addStretch(1);

    // Must come before setAutoFillBackground(false) on the column, because setWidget turns the
    // filling on. The scroll area owns the column from here.
    m_scroll->setWidget(m_column);
    // The scroll area fills its widget's background; the auth background shows through instead.
    m_column->setAutoFillBackground(false);
    // The column follows the viewport's width, so the headline is refitted and the subtitle
    // rewrapped as the page narrows.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    m_background = new AuthBackground(m_scroll, this);
}

void AuthPageScaffold::addChild(QWidget* child) {
    m_body->addWidget(child);
}

void AuthPageScaffold::addCentredChild(QWidget* child) {
    m_body->addWidget(child, 0, Qt::AlignHCenter);
}

// Comes on top of the 14 kept between controls: addSpacing(10) between two of them leaves 24.
void AuthPageScaffold::addSpacing(int pixels) {
    m_body->addSpacing(pixels);
}

void AuthPageScaffold::setTitle(const QString& title) {
    m_headline->setText(title);
}

void AuthPageScaffold::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
}

void AuthPageScaffold::resizeEvent(QResizeEvent*) {
    m_background->setGeometry(rect());
    // The column keeps a readable width on wide pages; the rest stays clear on both sides.
    const int side = std::max(0, (width() - kColumnMaxWidth) / 2);
    // These margins add to the layout's own padding of 24. With 1000 to fill, side is (1000 - 520)
    // / 2 = 240, which leaves 520 for the column and 472 for its controls; at 520 or less, side is
    // 0.
    m_column->setContentsMargins(side, 0, side, 0);
}

} // namespace ravolin
