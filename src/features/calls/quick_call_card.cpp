#include "features/calls/quick_call_card.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/app_palette.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/media_icons.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/themed_text.h"
#include "features/calls/call_texts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <variant>

namespace ravolin {

namespace {

// The card's corners and padding.
constexpr qreal kCardRadius = 22;
constexpr int kCardPadding = 18;
// A tile: width, corners, avatar, how much of the surface shows through, and the gap
// between tiles.
constexpr int kTileWidth = 114;
constexpr qreal kTileRadius = 15;
constexpr int kTileAvatar = 40;
constexpr double kTileOpacity = 0.7;
constexpr int kTileGap = 9;
// The note's action: icon size and padding.
constexpr int kActionIcon = 18;
constexpr int kActionPadding = 10;

QString pick(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

// One friend: the avatar, the name on one line and the call buttons.
class QuickCallTile final : public QWidget {
public:
    QuickCallTile(const std::shared_ptr<CachedImageLoader>& mediaCache, const User& friendUser, ContactCallButtons* buttons) {
        setObjectName(QStringLiteral("quickCall-") + QString::number(friendUser.id));
        setFixedWidth(kTileWidth);
        const QString name = friendUser.displayName.value_or(QString());
        auto* avatar = new ProfileAvatar(mediaCache, friendUser.id, name, kTileAvatar);
        if (friendUser.avatar) {
            avatar->setPhotoLink(friendUser.avatar->id, QUrl(friendUser.avatar->url));
        }
        auto* label = new ThemedText(name, TextStyle(13, QFont::Bold), PaletteRole::textPrimary);
        label->setAlignment(Qt::AlignCenter);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 12, 4, 6);
        column->setSpacing(6);
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        column->addWidget(label);
        column->addWidget(buttons, 0, Qt::AlignHCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& palette = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette.border, 1));
        painter.setBrush(withOpacity(palette.surface, kTileOpacity));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    }
};

// A text button with an icon before its label, in the accent colour.
class NoteAction final : public QAbstractButton {
public:
    NoteAction() {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

    using Icon = std::variant<AppIcon, MediaIcon>;

    void setIconAndText(Icon icon, const QString& text) {
        m_icon = icon;
        setText(text);
        setAccessibleName(text);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {kActionPadding * 2 + kActionIcon + 6 + metrics.horizontalAdvance(text()), std::max(40, metrics.height() + 16)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& palette = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.accentSoft);
            painter.drawRoundedRect(QRectF(rect()), 12, 12);
        }
        const QRectF icon(kActionPadding, (height() - kActionIcon) / 2.0, kActionIcon, kActionIcon);
        if (const auto* appIcon = std::get_if<AppIcon>(&m_icon)) {
            paintAppIcon(painter, *appIcon, icon, palette.accent);
        } else {
            paintMediaIcon(painter, std::get<MediaIcon>(m_icon), icon, palette.accent);
        }
        painter.setPen(palette.accent);
        painter.setFont(font());
        painter.drawText(rect().adjusted(int(icon.right()) + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    Icon m_icon = AppIcon::personAdd;
};

} // namespace

// A line of text with an action under it.
class QuickCallCard::Note final : public QWidget {
public:
    Note() : m_text(new ThemedText(QString(), TextStyle(13), PaletteRole::textSecondary)), m_action(new NoteAction) {
        m_text->setWordWrap(true);
        m_action->setFont(TextStyle(13, QFont::Bold).font());
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(m_text);
        column->addWidget(m_action, 0, Qt::AlignLeft);
        connect(m_action, &QAbstractButton::clicked, this, [this] {
            if (m_onAction) {
                const auto action = m_onAction;
                action();
            }
        });
    }

    void set(const QString& text, const QString& key, NoteAction::Icon icon, const QString& label, std::function<void()> onAction) {
        m_text->setText(text);
        m_action->setObjectName(key);
        m_action->setIconAndText(icon, label);
        m_onAction = std::move(onAction);
    }

private:
    ThemedText* m_text;
    NoteAction* m_action;
    std::function<void()> m_onAction;
};

QuickCallCard::QuickCallCard(std::shared_ptr<CachedImageLoader> mediaCache, ContactCallButtons::Call call,
                             std::function<void()> findPeople, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), m_mediaCache(std::move(mediaCache)), m_call(std::move(call)),
      m_eyebrow(new ThemedText(QString(), TextStyle(11, QFont::ExtraBold, 1.7), PaletteRole::accent)),
      m_heading(new ThemedText(QString(), TextStyle(18, QFont::ExtraBold), PaletteRole::textPrimary)),
      m_text(new ThemedText(QString(), TextStyle(13), PaletteRole::textSecondary)), m_loading(new QWidget), m_note(new Note),
      m_tiles(new QWidget), m_findPeople(std::move(findPeople)), m_retry(std::move(retry)) {
    setObjectName(QStringLiteral("callsHero"));
    m_eyebrow->setUpperCase(true);
    m_heading->setWordWrap(true);
    m_text->setWordWrap(true);

    m_loading->setObjectName(QStringLiteral("quickCallsLoading"));
    auto* spinner = new ProgressSpinner(nullptr, 24);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(0, 8, 0, 8);
    loadingColumn->addWidget(spinner, 0, Qt::AlignLeft);
    loadingColumn->addSpacing(16);

    auto* scroller = new QScrollArea;
    m_scroller = scroller;
    scroller->setObjectName(QStringLiteral("quickCalls"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card's gradient shows through the row.
    QPalette clear = scroller->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    for (QWidget* part : {static_cast<QWidget*>(scroller), scroller->viewport(), m_tiles}) {
        part->setPalette(clear);
        part->setAutoFillBackground(false);
    }
    m_tileRow = new QHBoxLayout(m_tiles);
    m_tileRow->setContentsMargins(0, 0, 0, 0);
    m_tileRow->setSpacing(kTileGap);
    m_tileRow->addStretch(1);
    scroller->setWidget(m_tiles);

    auto* body = new QWidget;
    m_body = new QStackedLayout(body);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_note);
    m_body->addWidget(scroller);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(4);
    column->addWidget(m_eyebrow);
    column->addWidget(m_heading);
    column->addWidget(m_text);
    column->addSpacing(10);
    column->addWidget(body);
}

void QuickCallCard::setState(const AppLocalizations& texts, const std::optional<QList<User>>& friends,
                             const std::exception_ptr& error, bool canCall) {
    m_eyebrow->setText(pick(texts, QStringLiteral("Quick call"), QStringLiteral("Хурдан дуудлага")));
    m_heading->setText(pick(texts, QStringLiteral("Call someone you care about"), QStringLiteral("Дотны хүндээ залгаарай")));
    m_text->setText(pick(texts, QStringLiteral("Start a voice or video call with one tap."),
                         QStringLiteral("Дуут болон видео дуудлагыг нэг товшилтоор эхлүүлнэ.")));
    if (friends && friends->isEmpty()) {
        m_note->set(pick(texts, QStringLiteral("Add friends to call them from here."),
                         QStringLiteral("Найзуудаа нэмээд эндээс тэдэнд залгаарай.")),
                    QStringLiteral("callsFindPeople"), AppIcon::personAdd, pick(texts, QStringLiteral("Find people"), QStringLiteral("Хүн хайх")),
                    m_findPeople);
        m_body->setCurrentWidget(m_note);
    } else if (!friends && !error) {
        m_loading->setAccessibleName(pick(texts, QStringLiteral("Loading"), QStringLiteral("Ачаалж байна")));
        m_body->setCurrentWidget(m_loading);
    } else if (!friends) {
        m_note->set(loadFailureText(texts, error), QStringLiteral("callsFriendsRetry"), MediaIcon::refresh,
                    pick(texts, QStringLiteral("Try again"), QStringLiteral("Дахин оролдох")), m_retry);
        m_body->setCurrentWidget(m_note);
    } else {
        showTiles(texts, *friends, canCall);
        m_body->setCurrentWidget(m_scroller);
    }
}

void QuickCallCard::showTiles(const AppLocalizations& texts, const QList<User>& friends, bool canCall) {
    const QList<User> shown = friends.mid(0, kMaxTiles);
    if (shown != m_shownFriends) {
        m_shownFriends = shown;
        m_tileButtons.clear();
        while (m_tileRow->count() > 1) {
            QLayoutItem* item = m_tileRow->takeAt(0);
            delete item->widget();
            delete item;
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
            auto* buttons = new ContactCallButtons(shown[i], m_call);
            m_tileButtons.append(buttons);
            m_tileRow->insertWidget(int(i), new QuickCallTile(m_mediaCache, shown[i], buttons));
        }
    }
    for (qsizetype i = 0; i < m_tileButtons.size(); ++i) {
        m_tileButtons[i]->setState(texts, m_shownFriends[i], canCall);
    }
    // As high as the tiles, and the scroll bar when the row is wider than the card.
    m_scroller->setFixedHeight(m_tiles->sizeHint().height() + m_scroller->horizontalScrollBar()->sizeHint().height());
}

void QuickCallCard::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, palette.accentSoft);
    gradient.setColorAt(1, palette.surface);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter.fillPath(shape, gradient);
    painter.setPen(QPen(palette.border, 1));
    painter.drawPath(shape);
}

} // namespace ravolin
