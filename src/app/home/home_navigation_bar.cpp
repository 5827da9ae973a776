#include "app/home/home_navigation_bar.h"

#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "core/theme/navigation_bar_theme.h"
#include "core/ui/unread_badge.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace ravolin {

namespace {

// How long the highlight takes to follow the selection, and its frame interval.
constexpr qint64 kHighlightMs = 160;
constexpr std::chrono::milliseconds kFrame{16};
// The row of items is this much shorter than the bar.
constexpr int kRowInset = 14;
// Room around icon and label inside the highlight.
constexpr int kHighlightInsetX = 6;
constexpr int kHighlightInsetY = 5;
// Widest the highlight grows around icon and label.
constexpr int kHighlightMaxWidth = 96;
// Gap between icon and label.
constexpr int kIconLabelGap = 3;

NavigationBarTheme barTheme(const QWidget* widget) {
    const AppTheme& theme = AppTheme::of(widget);
    return appNavigationBarTheme(AppPalette::of(widget), theme.textTheme(), theme.brightness());
}

} // namespace

class HomeNavItem::Highlight final : public QWidget {
public:
    Highlight(std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers, QWidget* parent)
        : QWidget(parent), m_clock(std::move(clock)), m_timers(std::move(timers)) {
        setObjectName(QStringLiteral("navHighlight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // How far the colour is from transparent (0) to the indicator (1).
    double amount() const { return m_amount; }

    // Moves linearly to the selected or unselected colour; at once while not shown.
    void fadeTo(bool selected) {
        m_target = selected ? 1.0 : 0.0;
        if (m_frames) {
            m_frames->cancel();
        }
        if (!isVisible()) {
            m_amount = m_target;
            update();
            return;
        }
        m_from = m_amount;
        m_startedAt = m_clock->now();
        m_frames = m_timers->startPeriodic(kFrame, [this] { frame(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const NavigationBarTheme theme = barTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), theme.indicatorRadius, theme.indicatorRadius);
        painter.fillPath(shape, withOpacity(theme.indicatorColor, theme.indicatorColor.alphaF() * m_amount));
    }

private:
    void frame() {
        const double t = std::clamp(static_cast<double>(m_startedAt.msecsTo(m_clock->now())) / kHighlightMs, 0.0, 1.0);
        m_amount = m_from + (m_target - m_from) * t;
        update();
        if (t >= 1.0) {
            // Cancelled, not destroyed: this runs inside the timer's own call.
            m_frames->cancel();
        }
    }

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<Timer> m_frames;
    QDateTime m_startedAt;
    double m_from = 0;
    double m_target = 0;
    double m_amount = 0;
};

class HomeNavItem::Content final : public QWidget {
public:
    explicit Content(HomeNavItem* item) : QWidget(item), m_item(item) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    QRect iconRect() const {
        const int size = barTheme(this).iconSize;
        return QRect((width() - size) / 2, kHighlightInsetY, size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const NavigationBarTheme theme = barTheme(this);
        const bool selected = m_item->isSelected();
        const QColor color = theme.colorFor(selected);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppIcon(painter, m_item->tab().icon, iconRect(), color);
        QFont font = theme.labelStyleFor(selected).font();
        const QRect labelBox(2, iconRect().bottom() + 1 + kIconLabelGap, width() - 4,
                             height() - iconRect().bottom() - 1 - kIconLabelGap);
        // Scaled down, never up, until the label fits the item's width.
        QFontMetricsF metrics(font);
        const qreal natural = metrics.horizontalAdvance(m_item->tab().label);
        if (natural > labelBox.width() && natural > 0) {
            font.setPixelSize(std::max(6, static_cast<int>(font.pixelSize() * labelBox.width() / natural)));
        }
        painter.setFont(font);
        painter.setPen(color);
        const QString label = QFontMetrics(font).elidedText(m_item->tab().label, Qt::ElideRight, labelBox.width() * 2);
        painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
    }

private:
    HomeNavItem* m_item;
};

HomeNavItem::HomeNavItem(int index, std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers, QWidget* parent)
    : QAbstractButton(parent),
      m_index(index),
      m_tab{AppIcon::chat, QString(), 0},
      m_highlight(new Highlight(std::move(clock), std::move(timers), this)),
      m_content(new Content(this)),
      m_badge(new UnreadBadge(0, true, this)) {
    setObjectName(QStringLiteral("navItem-%1").arg(index));
    m_badge->setObjectName(QStringLiteral("navBadge-%1").arg(index));
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleDescription(QStringLiteral("tab"));
}

QWidget* HomeNavItem::highlight() const {
    return m_highlight;
}

void HomeNavItem::setTab(const HomeTab& tab, int tabCount) {
    m_tab = tab;
    m_badge->setCount(tab.badgeCount);
    setToolTip(tab.label);
    setAccessibleName(tab.label + unreadSuffix(this, tab.badgeCount) + QStringLiteral(", ") +
                      localizedText(this, QStringLiteral("Tab %1 of %2").arg(m_index + 1).arg(tabCount),
                                    QStringLiteral("%2-ийн %1-р таб").arg(m_index + 1).arg(tabCount)));
    resizeEvent(nullptr);
    m_content->update();
}

void HomeNavItem::setSelected(bool selected) {
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    m_highlight->fadeTo(selected);
    m_content->update();
}

void HomeNavItem::resizeEvent(QResizeEvent*) {
    const int boxWidth = std::min(width() - 2 * kHighlightInsetX, kHighlightMaxWidth);
    const QRect box((width() - boxWidth) / 2, 2, boxWidth, height() - 4);
    m_highlight->setGeometry(box);
    m_content->setGeometry(box);
    const QRect icon = m_content->iconRect().translated(box.topLeft());
    const QSize badge = m_badge->sizeHint();
    m_badge->setGeometry(QRect(QPoint(icon.right() - badge.width() / 2 + 4, icon.top() - badge.height() / 2 + 2), badge));
    m_badge->raise();
}

void HomeNavItem::paintEvent(QPaintEvent*) {
    if (!isDown() && !underMouse()) {
        return;
    }
    const NavigationBarTheme theme = barTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_highlight->geometry()), theme.indicatorRadius, theme.indicatorRadius);
    painter.fillPath(shape, withOpacity(theme.colorFor(m_selected), isDown() ? 0.12 : 0.06));
}

HomeNavigationBar::HomeNavigationBar(std::function<void(int index)> onSelect, std::shared_ptr<Clock> clock,
                                     std::shared_ptr<TimerFactory> timers, QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_clock(std::move(clock)), m_timers(std::move(timers)), m_row(new QWidget(this)) {
    setObjectName(QStringLiteral("navBar"));
    m_row->setObjectName(QStringLiteral("navTabs"));
    m_row->setAccessibleDescription(QStringLiteral("tab bar"));
    const int height = barTheme(this).height;
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 1, 0, kRowInset - 1);
    outer->addWidget(m_row);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
}

void HomeNavigationBar::setTabs(const QList<HomeTab>& tabs, int selectedIndex) {
    auto* row = static_cast<QHBoxLayout*>(m_row->layout());
    while (m_items.size() < tabs.size()) {
        auto* item = new HomeNavItem(static_cast<int>(m_items.size()), m_clock, m_timers, m_row);
        connect(item, &QAbstractButton::clicked, this, [this, index = item->index()] {
            if (m_onSelect) {
                const auto action = m_onSelect;
                action(index);
            }
        });
        row->addWidget(item, 1);
        m_items.push_back(item);
    }
    for (int index = 0; index < tabs.size(); ++index) {
        m_items[index]->setTab(tabs[index], static_cast<int>(tabs.size()));
        m_items[index]->setSelected(index == selectedIndex);
    }
}

void HomeNavigationBar::paintEvent(QPaintEvent*) {
    const NavigationBarTheme theme = barTheme(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.background);
    painter.fillRect(QRect(0, 0, width(), 1), AppPalette::of(this).border);
}

} // namespace ravolin
