/*
 * Suggests room members while a mention is typed and reports the one picked. setQuery filters the
 * members, rebuilds the rows if the result differs, and sizes or hides the picker. The highlight
 * is an index shared by rows and candidates, which are filled in the same order; moveHighlight
 * changes it and pickHighlighted uses it. A tap on a row and pickHighlighted both end in the same
 * onPick callback.
 */
#include "features/chat/ui/mention_picker.h"

#include "core/theme/app_palette.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/tap_target.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/chat_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Tallest the suggestions grow before they scroll.
constexpr int kMaxHeight = 200;
// Size of a suggestion's avatar.
constexpr int kAvatarSize = 30;
// Opacity of the highlighted row's fill.
constexpr double kHighlightOpacity = 0.08;

} // namespace

// Matches against the display name, the same text the row shows, anywhere in it and ignoring case.
// An empty query matches everyone who is still in the room, not deleted and not me, so a bare "@"
// lists them all.
QList<RoomMember> mentionCandidates(const AppLocalizations& texts, const ChatRoom& room, qint64 myId, const QString& query) {
    const QString wanted = query.toLower();
    QList<RoomMember> candidates;
    for (const RoomMember& member : room.members) {
        if (member.left || member.deleted || member.id == myId) {
            continue;
        }
        if (memberDisplayName(texts, room, member.id).toLower().contains(wanted)) {
            candidates.append(member);
        }
    }
    return candidates;
}

// One suggestion. It paints the same fill for the highlight and for the mouse, so two rows can be
// filled at once.
class MentionPicker::Row final : public TapTarget {
public:
    Row(std::shared_ptr<CachedImageLoader> mediaCache, const RoomMember& member, const QString& label, QWidget* parent)
        : TapTarget(parent) {
        setObjectName(QStringLiteral("mention-%1").arg(member.id));
        setAccessibleName(label);
        auto* avatar = new ProfileAvatar(std::move(mediaCache), member.id, label, kAvatarSize, this);
        // Lets the mouse events over the avatar reach the row, which handles the tap.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (member.avatar) {
            avatar->setPhotoLink(member.avatar->id, QUrl(member.avatar->url));
        }
        auto* name = new ThemedText(label, TextStyle(14, QFont::DemiBold), PaletteRole::textPrimary, this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(12);
        row->addWidget(avatar, 0, Qt::AlignVCenter);
        row->addWidget(name, 1, Qt::AlignVCenter);
        setCursor(Qt::PointingHandCursor);
    }

    void setHighlighted(bool highlighted) {
        m_highlighted = highlighted;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_highlighted && !underMouse()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(AppPalette::of(this).accent, kHighlightOpacity));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    void enterEvent(QEnterEvent* event) override {
        // paintEvent depends on underMouse, so entering and leaving must each ask for a repaint.
        update();
        TapTarget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        TapTarget::leaveEvent(event);
    }

private:
    bool m_highlighted = false;
};

MentionPicker::MentionPicker(std::shared_ptr<CachedImageLoader> mediaCache, std::function<void(const RoomMember& member)> onPick,
                             QWidget* parent)
    : QWidget(parent), m_mediaCache(std::move(mediaCache)), m_onPick(std::move(onPick)), m_scroll(new QScrollArea(this)),
      m_list(new QWidget), m_column(new QVBoxLayout(m_list)) {
    setObjectName(QStringLiteral("mentionPicker"));
    m_column->setContentsMargins(8, 4, 8, 4);
    m_column->setSpacing(0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the automatic background of its widget on. With both
    // backgrounds off, what lies behind the picker shows between the rows.
    m_list->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    // The height is not left to the layout: setQuery fixes it to suit the rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MentionPicker::setQuery(const AppLocalizations& texts, const ChatRoom& room, qint64 myId, const QString& query) {
    const QList<RoomMember> candidates = mentionCandidates(texts, room, myId, query);
    // Typing on often leaves the same candidates. The rows and the highlighted position are then
    // kept, rather than jumping back to the first row.
    const bool same = std::equal(candidates.begin(), candidates.end(), m_candidates.begin(), m_candidates.end(),
                                 [](const RoomMember& a, const RoomMember& b) { return a == b; });
    if (!same || m_rows.isEmpty() != candidates.isEmpty()) {
        qDeleteAll(m_rows);
        m_rows.clear();
        m_candidates = candidates;
        for (const RoomMember& member : m_candidates) {
            auto* row = new Row(m_mediaCache, member, memberDisplayName(texts, room, member.id), m_list);
            // The member is captured by value, so the callback does not depend on m_candidates,
            // which the next rebuild replaces.
            row->setOnTap([this, member] { m_onPick(member); });
            m_column->addWidget(row);
            m_rows.append(row);
        }
        m_highlighted = 0;
    }
    setVisible(!m_candidates.isEmpty());
    m_list->adjustSize();
    // The picker is as high as its rows up to kMaxHeight, and scrolls beyond that. The list is
    // adjusted first so that the height counts the rows just added.
    setFixedHeight(std::min(kMaxHeight, m_list->sizeHint().height()));
    // Needed after a rebuild, since new rows start without the highlight.
    showHighlight();
}

void MentionPicker::moveHighlight(int delta) {
    if (m_rows.isEmpty()) {
        return;
    }
    // Wraps at both ends. Adding the row count before the remainder keeps a step back from going
    // negative: with 3 rows, -1 from row 0 gives (0 - 1 + 3) % 3 = 2, and +1 from row 2 gives 6 %
    // 3 = 0. This holds for steps back of up to the row count.
    m_highlighted = int((m_highlighted + delta + m_rows.size()) % m_rows.size());
    showHighlight();
}

bool MentionPicker::pickHighlighted() {
    // With no candidates every index is out of range, so the answer is false and the caller knows
    // that nothing was picked.
    if (m_highlighted < 0 || m_highlighted >= m_candidates.size()) {
        return false;
    }
    // A copy: picking hides the picker and may rebuild its rows.
    const RoomMember member = m_candidates[m_highlighted];
    m_onPick(member);
    return true;
}

// Sets every row, not just the new one, so the previous highlight is cleared as well, then scrolls
// the highlighted row into sight.
void MentionPicker::showHighlight() {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setHighlighted(i == m_highlighted);
    }
    if (m_highlighted >= 0 && m_highlighted < m_rows.size()) {
        m_scroll->ensureWidgetVisible(m_rows[m_highlighted], 0, 0);
    }
}

} // namespace ravolin
