/*
 * Draws the card at the top of a profile and the tab bar inside it. The page pushes data in
 * through setContent, setActions and setTabBar, and the header hides the parts that were left out.
 * The backdrop lies outside the layout and is sized by hand, while the layout's top margin places
 * the avatar across its lower edge. Texts that depend on the language are set by the retranslate
 * methods, which do nothing until localizations can be found above the widget and run again from
 * event.
 */
#include "features/people/ui/profile_header.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/divider.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/themed_text.h"
#include "features/people/ui/profile_sections.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The card's corners.
constexpr qreal kCardRadius = 20;
// The ring of card colour around the avatar.
constexpr int kAvatarRing = 4;
// The side margins of the card's content.
constexpr int kPadding = 16;
// The turn of the band's colour line, in radians.
constexpr qreal kBandTurn = 0.5236;
// Where each colour band of the backdrop ends, along its colour line.
constexpr qreal kFirstBandEnd = 0.48;
// The three bands so take 48, 24 and 28 % of the line.
constexpr qreal kSecondBandEnd = 0.72;
// Keeps two colours that meet at one place from blending.
constexpr qreal kHardEdge = 1e-6;
// The height of a tab chip, at the least.
constexpr int kTabHeight = 48;
// The accent line under the selected tab.
constexpr int kTabLineHeight = 3;

// The avatar in a circle of the card's colour.
class AvatarRing final : public QWidget {
public:
    AvatarRing(QWidget* avatar, QWidget* parent) : QWidget(parent) {
        // With an avatar of 84 and a ring of 4 on both sides the widget is 92 wide and high.
        const int side = UserProfileHeader::kAvatarSize + 2 * kAvatarRing;
        setFixedSize(side, side);
        // The avatar is made without a parent; the ring becomes its owner here.
        avatar->setParent(this);
        avatar->setGeometry(kAvatarRing, kAvatarRing, UserProfileHeader::kAvatarSize, UserProfileHeader::kAvatarSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppPalette::of(this).surface);
        painter.drawEllipse(rect());
    }
};

// The name's small rounded plate, so that it reads over the band.
class NamePlate final : public QWidget {
public:
    explicit NamePlate(ThemedText* name, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 10, 4);
        // The layout also makes the plate the parent of the name, which was created without one.
        row->addWidget(name);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppPalette::of(this).surface);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// One counter: the value in bold, a space, the label muted.
QWidget* statView(const ProfileStat& stat) {
    // Has no parent yet: showStats inserts it into the counters' row, which gives it one.
    auto* view = new QWidget;
    view->setObjectName(stat.key);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* value = new ThemedText(stat.value, TextStyle(15, QFont::ExtraBold), PaletteRole::textPrimary, view);
    value->setObjectName(stat.key + u"Value"_s);
    auto* label = new ThemedText(stat.label, TextStyle(14), PaletteRole::textSecondary, view);
    label->setObjectName(stat.key + u"Label"_s);
    row->addWidget(value);
    row->addWidget(label);
    // Lets the counter be read as one phrase, the value and then the label.
    view->setAccessibleName(stat.value + u' ' + stat.label);
    return view;
}

} // namespace

QString profileStatLabel(const QWidget* context, qint64 count, const QString& one, const QString& many, const QString& mongolian) {
    return localizedText(context, count == 1 ? one : many, mongolian);
}

void paintProfileBackdrop(QPainter& painter, const QRectF& band) {
    const QPointF centre = band.center();
    QTransform turn;
    // Turns about the band's centre. QTransform applies the last call to a point first: the centre
    // moves to the origin, the turn follows, then the move back. For a band of 400 by 112 the
    // line's left end goes from (0, 56) to about (27, -44) and its right end to about (373, 156).
    turn.translate(centre.x(), centre.y());
    turn.rotateRadians(kBandTurn);
    turn.translate(-centre.x(), -centre.y());
    QLinearGradient colours(turn.map(QPointF(band.left(), centre.y())), turn.map(QPointF(band.right(), centre.y())));
    // Parts of the band beyond the ends of the turned line keep the first or the last colour.
    colours.setSpread(QGradient::PadSpread);
    const QColor first(0x68, 0x69, 0xB6);
    const QColor second(0x65, 0xC6, 0x94);
    const QColor third(0xB4, 0xB1, 0xDE);
    colours.setColorAt(0, first);
    // Each border needs two stops at different places, because a second colour set at the same
    // place would replace the first. Between equal stops the colour stays flat, and the change
    // happens within the tiny gap.
    colours.setColorAt(kFirstBandEnd, first);
    colours.setColorAt(kFirstBandEnd + kHardEdge, second);
    colours.setColorAt(kSecondBandEnd, second);
    colours.setColorAt(kSecondBandEnd + kHardEdge, third);
    colours.setColorAt(1, third);
    painter.fillRect(band, colours);

    const QPointF circleCentre(band.left() + band.width() * 0.82, band.top() + band.height() * 0.25);
    const QPointF bottomLeft = band.bottomLeft();
    // The radius is 7 % of the distance from the circle's centre to the band's lower left corner.
    // In a band of 400 by 112 the centre is (328, 28), the distance about 339 and the radius about
    // 24.
    const qreal radius = 0.07 * std::hypot(circleCentre.x() - bottomLeft.x(), circleCentre.y() - bottomLeft.y());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 128));
    painter.drawEllipse(circleCentre, radius, radius);
}

ProfileBackdrop::ProfileBackdrop(QWidget* parent) : QWidget(parent) {
    setObjectName(u"profileBackdrop"_s);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void ProfileBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The card's rounded top corners clip the band.
    QPainterPath card;
    // The path runs one radius past the bottom, so its lower corners round off below the widget
    // and the band's lower edge stays straight.
    card.addRoundedRect(QRectF(0, 0, width(), height() + kCardRadius), kCardRadius, kCardRadius);
    painter.setClipPath(card);
    paintProfileBackdrop(painter, QRectF(rect()));
}

// ---- Tabs ---------------------------------------------------------------------------

ProfileTabChip::ProfileTabChip(QWidget* parent)
    : TapTarget(parent),
      m_label(new ThemedText(QString(), TextStyle(14, QFont::Bold), PaletteRole::textSecondary, this)),
      m_line(new QWidget(this)) {
    m_label->setAlignment(Qt::AlignCenter);
    m_line->setObjectName(u"profileTabLine"_s);
    // The line has no painting of its own: it is filled with its palette's Window colour, which
    // setSelected sets.
    m_line->setAutoFillBackground(true);
    m_line->hide();
    setMinimumHeight(kTabHeight);
    setAccessibleDescription(u"tab"_s);
}

void ProfileTabChip::setLabel(const QString& label) {
    m_label->setText(label);
    setAccessibleName(label);
}

void ProfileTabChip::setSelected(bool selected) {
    m_selected = selected;
    m_label->setRole(selected ? PaletteRole::accent : PaletteRole::textSecondary);
    m_line->setVisible(selected);
    // The accent is copied into the line's palette, so it does not follow the theme by itself.
    // ProfileTabBar calls this again when the palette or style changes.
    QPalette colours = m_line->palette();
    colours.setColor(QPalette::Window, AppPalette::of(this).accent);
    m_line->setPalette(colours);
    setAccessibleDescription(selected ? u"tab, selected"_s : u"tab"_s);
}

QSize ProfileTabChip::sizeHint() const {
    return {m_label->sizeHint().width() + 16, kTabHeight};
}

void ProfileTabChip::resizeEvent(QResizeEvent*) {
    // Shrunk to fit: the label never takes more than the chip's width.
    m_label->setGeometry(4, 0, width() - 8, height() - kTabLineHeight);
    // At a height of 48 the label gets the upper 45 and the line the last 3.
    m_line->setGeometry(0, height() - kTabLineHeight, width(), kTabLineHeight);
}

ProfileTabBar::ProfileTabBar(ProfileTab selected, std::function<void(ProfileTab tab)> onChanged, QWidget* parent)
    : QWidget(parent), m_selected(selected) {
    setObjectName(u"profileTabBar"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The order must match the numeric values of ProfileTab from 0 up, since chip and setSelected
    // use the value as an index into m_chips.
    for (const ProfileTab tab : {ProfileTab::posts, ProfileTab::media, ProfileTab::about}) {
        auto* chip = new ProfileTabChip(this);
        chip->setObjectName(u"profileTab-"_s + nameOf(tab));
        // A tap only reports the tab. The selection moves when setSelected is called, and
        // onChanged must not be empty.
        chip->setOnTap([onChanged, tab] { onChanged(tab); });
        row->addWidget(chip, 1);
        m_chips << chip;
    }
    // Not left to retranslate, which returns before its own setSelected when no localizations are
    // found.
    setSelected(selected);
    retranslate();
}

void ProfileTabBar::setSelected(ProfileTab selected) {
    m_selected = selected;
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setSelected(i == static_cast<int>(selected));
    }
}

ProfileTabChip* ProfileTabBar::chip(ProfileTab tab) const {
    return m_chips[static_cast<int>(tab)];
}

bool ProfileTabBar::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    // Selecting the same tab again copies the new accent into the lines.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        setSelected(m_selected);
    }
    return QWidget::event(event);
}

void ProfileTabBar::retranslate() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    chip(ProfileTab::posts)->setLabel(localizedText(this, u"Posts"_s, u"Пост"_s));
    chip(ProfileTab::media)->setLabel(localizedText(this, u"Media"_s, u"Медиа"_s));
    chip(ProfileTab::about)->setLabel(localizedText(this, u"About"_s, u"Тухай"_s));
    setSelected(m_selected);
}

// ---- The header ---------------------------------------------------------------------

UserProfileHeader::UserProfileHeader(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent)
    : QWidget(parent),
      m_backdrop(new ProfileBackdrop(this)),
      m_avatar(new ProfileAvatar(std::move(mediaCache), 0, QString(), kAvatarSize)),
      m_name(new ThemedText(QString(), TextStyle(18, QFont::ExtraBold), PaletteRole::textPrimary)),
      m_activeNow(new ThemedText(QString(), TextStyle(11, QFont::Bold, 0.8), PaletteRole::online, this)),
      m_email(new ThemedText(QString(), TextStyle(12), PaletteRole::textSecondary, this)),
      m_bio(new ThemedText(QString(), TextStyle(14), PaletteRole::textSecondary, this)),
      m_statsLine(new Divider(this)),
      m_statsStrip(new QWidget(this)),
      m_statsRow(new QHBoxLayout(m_statsStrip)),
      m_tabLine(new Divider(this)),
      m_tabHolder(new QVBoxLayout) {
    setObjectName(u"userProfileHeader"_s);
    m_name->setObjectName(u"profileName"_s);
    m_namePlate = new NamePlate(m_name, this);
    m_namePlate->setObjectName(u"profileNameChip"_s);
    m_activeNow->setObjectName(u"profileActiveNow"_s);
    m_activeNow->setUpperCase(true);
    m_email->setObjectName(u"profileEmail"_s);
    m_bio->setObjectName(u"profileBio"_s);
    m_bio->setWordWrap(true);
    // The callback is looked up at the tap, so setContent can replace it without making a new
    // button.
    m_edit = new RvIconButton(AppIcon::edit, QString(), [this] {
        if (m_onEdit) {
            m_onEdit();
        }
    }, RvIconButtonVariant::outlined, this);
    m_edit->setObjectName(u"editProfile"_s);
    m_statsStrip->setObjectName(u"profileStats"_s);
    m_statsRow->setContentsMargins(kPadding, 12, kPadding, 12);
    m_statsRow->setSpacing(18);
    // This stretch stays the last item of the row and keeps the counters at the left; showStats
    // relies on it being there.
    m_statsRow->addStretch(1);

    auto* nameColumn = new QVBoxLayout;
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(4);
    // Takes the spare height above the name, so the plate and the lines under it sit at the bottom
    // of the row.
    nameColumn->addStretch(1);
    nameColumn->addWidget(m_namePlate, 0, Qt::AlignLeft);
    nameColumn->addWidget(m_activeNow);
    nameColumn->addWidget(m_email);
    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(kPadding, 0, kPadding, 0);
    topRow->setSpacing(12);
    topRow->addWidget(new AvatarRing(m_avatar, this), 0, Qt::AlignTop);
    topRow->addLayout(nameColumn, 1);
    topRow->addWidget(m_edit, 0, Qt::AlignBottom);

    m_actionsHolder = new QVBoxLayout;
    m_actionsHolder->setContentsMargins(kPadding, 0, kPadding, 0);
    m_actionsHolder->setSpacing(8);
    m_actionsHolder->addWidget(m_bio);

    auto* column = new QVBoxLayout(this);
    const int ring = kAvatarSize + 2 * kAvatarRing;
    // Puts the ring's centre on the band's lower edge: the ring is 92 high, so the margin is 112 -
    // 46 = 66 and the ring reaches from 66 to 158.
    column->setContentsMargins(0, kBandHeight - ring / 2, 0, 0);
    column->setSpacing(0);
    column->addLayout(topRow);
    column->addSpacing(12);
    column->addLayout(m_actionsHolder);
    column->addSpacing(12);
    column->addWidget(m_statsLine);
    column->addWidget(m_statsStrip);
    column->addWidget(m_tabLine);
    // Kept off the card's rounded corners, so the accent line stays inside the card.
    const int inset = static_cast<int>(kCardRadius / 2);
    m_tabHolder->setContentsMargins(inset, 0, inset, inset / 2);
    column->addLayout(m_tabHolder);
    // The backdrop shares its place with the top row, so it must lie beneath the avatar and the
    // name's plate.
    m_backdrop->lower();
    // Empty content and no tab bar bring the optional parts to their hidden state before the page
    // sets anything.
    setContent(ProfileHeaderContent{});
    setTabBar(nullptr);
    retranslate();
}

// Replaces the whole content: a field left out clears or hides what an earlier call showed. The
// actions and the tab bar are kept, as they have their own setters.
void UserProfileHeader::setContent(const ProfileHeaderContent& content) {
    m_avatar->setColorNumber(content.userId);
    m_avatar->setName(content.name);
    m_avatar->setPhotoLink(content.photo ? content.photo->id : QString(), content.photo ? QUrl(content.photo->url) : QUrl());
    m_avatar->setOnline(content.online);
    m_avatar->setSemanticLabel(content.photoLabel.value_or(QString()));
    m_name->setText(content.name);
    m_activeNow->setVisible(content.online);
    m_email->setText(content.email.value_or(QString()));
    m_email->setVisible(content.email.has_value());
    // Shown as given: a caller that wants it trimmed trims it.
    m_bio->setText(content.bio.value_or(QString()));
    // An empty callback both hides the button and makes a tap do nothing.
    m_onEdit = content.onEdit;
    m_edit->setVisible(static_cast<bool>(content.onEdit));
    showStats(content.stats);
    refreshBodyVisibility();
}

void UserProfileHeader::setActions(QWidget* actions) {
    // Passing the current widget again must stop here, or it would be deleted and then added back.
    if (actions == m_actions) {
        return;
    }
    // The old actions are deleted at once, so the caller must not use them after this call. While
    // they are set here, nobody else may delete them, because the header keeps a plain pointer.
    delete m_actions;
    m_actions = actions;
    if (m_actions) {
        m_actionsHolder->addWidget(m_actions);
    }
    refreshBodyVisibility();
}

void UserProfileHeader::setTabBar(ProfileTabBar* tabBar) {
    // Ownership works as in setActions. With the same bar, or null when there is none, only the
    // dividing line is brought up to date.
    if (tabBar != m_tabBar) {
        delete m_tabBar;
        m_tabBar = tabBar;
        if (m_tabBar) {
            m_tabHolder->addWidget(m_tabBar);
        }
    }
    m_tabLine->setVisible(m_tabBar != nullptr);
}

void UserProfileHeader::showStats(const QList<ProfileStat>& stats) {
    const auto same = [](const ProfileStat& a, const ProfileStat& b) {
        return a.value == b.value && a.label == b.label && a.key == b.key;
    };
    // The counters are rebuilt only when a value, label, key or their number differs, so repeated
    // calls with equal content keep the widgets.
    if (!std::equal(stats.begin(), stats.end(), m_shownStats.begin(), m_shownStats.end(), same)) {
        // Stops at one item, the stretch. With three counters the row holds four items, and three
        // are taken from the front. takeAt hands over the item without deleting it or its widget,
        // so both are deleted here, the widget first because it is reached through the item.
        while (m_statsRow->count() > 1) {
            QLayoutItem* item = m_statsRow->takeAt(0);
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < stats.size(); ++i) {
            // Inserting at i keeps the given order and leaves the stretch behind the last counter.
            m_statsRow->insertWidget(i, statView(stats[i]));
        }
        m_shownStats = stats;
    }
    m_statsLine->setVisible(!stats.isEmpty());
    m_statsStrip->setVisible(!stats.isEmpty());
}

// Runs after each change of content or actions. An empty bio is hidden so that it takes no room,
// and the actions are always shown, which undoes a hide made on them from outside.
void UserProfileHeader::refreshBodyVisibility() {
    m_bio->setVisible(!m_bio->text().isEmpty());
    if (m_actions) {
        m_actions->setVisible(true);
    }
}

void UserProfileHeader::paintEvent(QPaintEvent*) {
    // The same radius clips the backdrop, so the band's upper corners match the card's.
    paintProfileCard(this, kCardRadius);
}

void UserProfileHeader::resizeEvent(QResizeEvent*) {
    // No layout manages the backdrop, so its width has to follow the header's here.
    m_backdrop->setGeometry(0, 0, width(), kBandHeight);
}

bool UserProfileHeader::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

void UserProfileHeader::retranslate() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    // Set even while the label is hidden, so that setContent only has to switch its visibility.
    m_activeNow->setText(localizedText(this, u"Active now"_s, u"Одоо онлайн"_s));
    m_edit->setToolTip(localizedText(this, u"Edit profile"_s, u"Профайл засах"_s));
    // The button shows only an icon, so its tooltip serves as its accessible name too.
    m_edit->setAccessibleName(m_edit->toolTip());
}

} // namespace ravolin
