/*
 * Centres a page on a rounded card with a shadow under it and an outline over it. The frame itself
 * paints the shadow, Card holds the page and cuts it to shape with a mask, and Outline is a
 * sibling on top that draws only the border. A resize gives both siblings the same rectangle from
 * cardGeometry(), and the shadow follows the card's geometry.
 */
#include "core/ui/dialog_card.h"

#include "core/theme/app_palette.h"
#include "core/ui/shadow_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Margin kept free around the card.
constexpr int kMargin = 24;
// Largest size of the card.
constexpr int kMaxWidth = 560;
constexpr int kMaxHeight = 720;
// Corner radius of the card.
constexpr qreal kRadius = 20;

QPainterPath cardShape(const QRectF& box) {
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    return path;
}

} // namespace

class DialogCard::Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("rvDialogCard")); }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The page is cut to the card's rounded shape.
        setMask(QRegion(cardShape(rect()).toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppPalette::of(this).surface);
    }
};

// The border, drawn over the page so that the page's own painting never hides it.
class DialogCard::Outline final : public QWidget {
public:
    // The outline covers the whole page, so mouse events must pass through it to reach the page's
    // controls.
    explicit Outline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppPalette::of(this).border, 1));
        painter.drawPath(cardShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

DialogCard::DialogCard(QWidget* page, QWidget* parent)
    : QWidget(parent), m_page(page), m_card(new Card(this)), m_outline(new Outline(this)) {
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

QWidget* DialogCard::card() const {
    return m_card;
}

// The margin is taken off first, then the size is capped: an area of 1000 by 600 leaves 952 by
// 552, so the card is 560 by 552 at (220, 24). An area under 48 px in a side gives a card of zero
// length there.
QRect DialogCard::cardGeometry(const QSize& area) {
    const QSize room(std::max(0, area.width() - 2 * kMargin), std::max(0, area.height() - 2 * kMargin));
    const QSize size(std::min(kMaxWidth, room.width()), std::min(kMaxHeight, room.height()));
    return QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

void DialogCard::resizeEvent(QResizeEvent*) {
    const QRect geometry = cardGeometry(size());
    m_card->setGeometry(geometry);
    m_outline->setGeometry(geometry);
    m_outline->raise();
}

void DialogCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBoxShadow(painter, m_card->geometry(), kRadius, softShadow(AppPalette::of(this).shadow));
}

} // namespace ravolin
