#include "app/home/home_side_panel.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/brand_mark.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/unread_badge.h"
#include "features/me/selection_fade.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Width of the panel.
constexpr int kPanelWidth = 232;
// Height of the brand mark at its top.
constexpr int kBrandHeight = 26;
// An entry's height, corner radius, icon size and paddings.
constexpr int kItemHeight = 48;
constexpr qreal kItemRadius = 12;
constexpr int kItemIcon = 22;
constexpr int kItemPadding = 12;
constexpr int kItemGap = 12;
// The profile card: avatar size, padding, corner radius.
constexpr qreal kAvatarSize = 43;
constexpr int kCardPadding = 10;
constexpr qreal kCardRadius = 16;
constexpr int kCardHeight = 66;
constexpr int kChevronSize = 18;

// Paints text in at most two lines with an ellipsis.
void paintTwoLines(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, Qt::Alignment vertical) {
    QFontMetricsF metrics(font);
    painter.setFont(font);
    if (!text.contains(QLatin1Char(' '))) {
        // One word (an address) is cut, not broken.
        painter.drawText(box, Qt::AlignLeft | (vertical & Qt::AlignVCenter ? Qt::AlignVCenter : Qt::AlignTop),
                         metrics.elidedText(text, Qt::ElideRight, box.width()));
        return;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(box.width());
        if (lines.size() == 1) {
            lines.push_back(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width()));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    painter.setFont(font);
    const qreal height = lines.size() * metrics.lineSpacing();
    qreal y = vertical & Qt::AlignVCenter ? box.center().y() - height / 2 : box.top();
    for (const QString& line : lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

} // namespace

SidebarNavItem::SidebarNavItem(const QString& key, QWidget* parent)
    : QAbstractButton(parent), m_badge(new UnreadBadge(0, true, this)) {
    setObjectName(key);
    m_badge->setObjectName(key + QStringLiteral("Badge"));
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarNavItem::setEntry(AppIcon icon, const QString& label, int badgeCount, bool selected) {
    m_icon = icon;
    m_label = label;
    m_selected = selected;
    // The first selection shows at once; later changes fade.
    if (m_fade) {
        m_fade->setSelected(selected);
    } else {
        m_fade = new SelectionFade(this, selected);
    }
    m_badge->setCount(badgeCount);
    setToolTip(label);
    setAccessibleName(label + unreadSuffix(this, badgeCount));
    resizeEvent(nullptr);
    update();
}

qreal SidebarNavItem::selectionLevel() const {
    return m_fade ? m_fade->value() : 0.0;
}

QSize SidebarNavItem::sizeHint() const {
    return {kPanelWidth - 24, kItemHeight};
}

void SidebarNavItem::resizeEvent(QResizeEvent*) {
    const QSize badge = m_badge->sizeHint();
    const int iconTop = (height() - kItemIcon) / 2;
    m_badge->setGeometry(QRect(QPoint(kItemPadding + kItemIcon - badge.width() / 2 + 3, iconTop - badge.height() / 2 + 2), badge));
}

void SidebarNavItem::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kItemRadius, kItemRadius);
    const qreal level = selectionLevel();
    if (level > 0) {
        painter.fillPath(box, withOpacity(palette.accentSoft, level));
    }
    if (isDown()) {
        painter.fillPath(box, withOpacity(palette.textPrimary, 0.10));
    } else if (underMouse()) {
        painter.fillPath(box, withOpacity(palette.textPrimary, 0.05));
    }
    const QRectF icon(kItemPadding, (height() - kItemIcon) / 2.0, kItemIcon, kItemIcon);
    paintAppIcon(painter, m_icon, icon, lerpColor(palette.textSecondary, palette.accent, level));
    painter.setPen(lerpColor(palette.textSecondary, palette.accentStrong, level));
    const TextStyle style = TextTheme::app().labelLarge.withSize(14).withWeight(m_selected ? QFont::Bold : QFont::DemiBold);
    const QRectF text(icon.right() + kItemGap, 0, width() - icon.right() - kItemGap - kItemPadding, height());
    paintTwoLines(painter, text, m_label, style.font(), Qt::AlignVCenter);
}

SidebarProfileCard::SidebarProfileCard(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent)
    : QAbstractButton(parent), m_avatar(new ProfileAvatar(std::move(mediaCache), 0, QString(), kAvatarSize, this)) {
    setObjectName(QStringLiteral("sidebarProfile"));
    m_avatar->setObjectName(QStringLiteral("sidebarAvatar"));
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kCardHeight);
}

void SidebarProfileCard::setProfile(const QString& name, const QString& email, qint64 userId,
                                    const std::optional<MediaLink>& avatar) {
    m_name = name;
    m_email = email;
    m_avatar->setColorNumber(userId);
    m_avatar->setName(name);
    m_avatar->setPhotoLink(avatar ? avatar->id : QString(), avatar ? QUrl(avatar->url) : QUrl());
    setToolTip(name);
    setAccessibleName(name);
    update();
}

QSize SidebarProfileCard::sizeHint() const {
    return {kPanelWidth - 24, kCardHeight};
}

QRectF SidebarProfileCard::textBox() const {
    const qreal left = kCardPadding + kAvatarSize + 10;
    return QRectF(left, kCardPadding, width() - left - kChevronSize - kCardPadding - 4, height() - 2 * kCardPadding);
}

void SidebarProfileCard::resizeEvent(QResizeEvent*) {
    m_avatar->move(kCardPadding, (height() - static_cast<int>(kAvatarSize)) / 2);
}

void SidebarProfileCard::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter.fillPath(box, palette.surface);
    if (isDown()) {
        painter.fillPath(box, withOpacity(palette.textPrimary, 0.10));
    } else if (underMouse()) {
        painter.fillPath(box, withOpacity(palette.textPrimary, 0.05));
    }
    painter.setPen(QPen(palette.border, 1));
    painter.drawPath(box);
    const QRectF text = textBox();
    const QFont nameFont = TextTheme::app().bodyMedium.withWeight(QFont::Bold).font();
    const QFont emailFont = TextTheme::app().bodySmall.font();
    if (m_email.isEmpty()) {
        painter.setPen(palette.textPrimary);
        paintTwoLines(painter, text, m_name, nameFont, Qt::AlignVCenter);
    } else {
        const qreal nameHeight = QFontMetricsF(nameFont).lineSpacing();
        const qreal emailHeight = QFontMetricsF(emailFont).lineSpacing();
        const qreal top = text.center().y() - (nameHeight + emailHeight) / 2;
        painter.setPen(palette.textPrimary);
        paintTwoLines(painter, QRectF(text.left(), top, text.width(), nameHeight), m_name, nameFont, Qt::AlignTop);
        painter.setPen(palette.textSecondary);
        paintTwoLines(painter, QRectF(text.left(), top + nameHeight, text.width(), emailHeight), m_email, emailFont, Qt::AlignTop);
    }
    paintAppIcon(painter, AppIcon::chevronRight,
                 QRectF(width() - kCardPadding - kChevronSize, (height() - kChevronSize) / 2.0, kChevronSize, kChevronSize),
                 palette.textSecondary);
}

HomeSidePanel::HomeSidePanel(std::shared_ptr<CachedImageLoader> mediaCache, Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("sidePanel"));
    setFixedWidth(kPanelWidth);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 18, 12, 16);
    column->setSpacing(4);
    column->addWidget(new BrandMark(kBrandHeight, content), 0, Qt::AlignLeft);
    column->addSpacing(18);
    for (int index = 0; index < 4; ++index) {
        auto* item = new SidebarNavItem(QStringLiteral("sideItem-%1").arg(index), content);
        connect(item, &QAbstractButton::clicked, this, [this, index] {
            if (m_actions.onSelect) {
                m_actions.onSelect(index);
            }
        });
        column->addWidget(item);
        m_tabs.push_back(item);
    }
    const auto entry = [&](const QString& key, const std::function<void()>& action) {
        auto* item = new SidebarNavItem(key, content);
        connect(item, &QAbstractButton::clicked, this, [action] {
            if (action) {
                action();
            }
        });
        return item;
    };
    m_search = entry(QStringLiteral("sideSearch"), m_actions.onSearch);
    m_notifications = entry(QStringLiteral("sideNotifications"), m_actions.onNotifications);
    m_settings = entry(QStringLiteral("sideSettings"), m_actions.onSettings);
    m_profile = new SidebarProfileCard(std::move(mediaCache), content);
    connect(m_profile, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onProfile) {
            m_actions.onProfile();
        }
    });
    column->addWidget(m_search);
    column->addWidget(m_notifications);
    column->addStretch(1);
    column->addWidget(m_settings);
    column->addSpacing(8);
    column->addWidget(m_profile);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    content->setAutoFillBackground(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void HomeSidePanel::setData(const SidePanelData& data) {
    for (int index = 0; index < m_tabs.size() && index < data.tabs.size(); ++index) {
        const HomeTab& tab = data.tabs[index];
        m_tabs[index]->setEntry(tab.icon, tab.label, tab.badgeCount, index == data.selectedIndex);
    }
    m_search->setEntry(AppIcon::search, localizedText(this, QStringLiteral("Search"), QStringLiteral("Хайх")), 0, false);
    m_notifications->setEntry(AppIcon::bell, localizedText(this, QStringLiteral("Notifications"), QStringLiteral("Мэдэгдэл")),
                              data.notificationCount, false);
    m_settings->setEntry(AppIcon::settings, localizedText(this, QStringLiteral("Settings"), QStringLiteral("Тохиргоо")), 0,
                         data.settingsSelected);
    const QString name =
        data.profileName.isEmpty() ? localizedText(this, QStringLiteral("Profile"), QStringLiteral("Профайл")) : data.profileName;
    m_profile->setProfile(name, data.profileEmail, data.userId, data.avatar);
}

void HomeSidePanel::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AppPalette::of(this).surface);
}

} // namespace ravolin
