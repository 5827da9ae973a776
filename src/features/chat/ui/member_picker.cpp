/*
 * Builds the list of people who can join a group and shows it as searchable rows with check boxes.
 * The selection belongs to the owner: a tap or a toggle goes through setChosen, which offers a
 * changed copy to onChanged, and the rows follow when the owner calls setList again. Rows are
 * rebuilt only when the candidates change; a new selection just sets the boxes, and the search
 * just hides rows. Setting a box from code therefore has to be silent, or it would count as a
 * choice by the user.
 */
#include "features/chat/ui/member_picker.h"

#include "core/l10n/localizations_scope.h"
#include "core/ui/empty_state.h"
#include "core/ui/person_tile.h"
#include "features/chat/ui/group_info_parts.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/search_field.h"

#include <QCheckBox>
#include <QEvent>
#include <QMap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Diameter of a candidate's avatar.
constexpr int kAvatarSize = 43;

// The peer and its name are checked here, so buildMemberCandidates may dereference both for a room
// that passes.
bool offersPeer(const ChatRoom& room) {
    return room.kind != ChatKind::group && room.peer && !room.peer->deleted && !room.blocked && room.lastMessage &&
           !room.peer->displayName.value_or(QString()).trimmed().isEmpty();
}

} // namespace

// Friends go in first and rooms second, and that order decides whose name and avatar are used. A
// friend who is also a chat peer keeps the friend's data; a friend without a name can still come
// in through a room.
QList<MemberCandidate> buildMemberCandidates(const QList<User>& friends, const QList<ChatRoom>& rooms) {
    QList<MemberCandidate> ordered;
    QHash<qint64, qsizetype> indexById;
    // Keeps one entry per id. With replace, a repeated id overwrites the entry at its old place;
    // without it, the first entry stays.
    const auto put = [&](MemberCandidate candidate, bool replace) {
        const auto found = indexById.constFind(candidate.id);
        if (found == indexById.constEnd()) {
            indexById.insert(candidate.id, ordered.size());
            ordered << std::move(candidate);
        } else if (replace) {
            ordered[*found] = std::move(candidate);
        }
    };
    for (const User& user : friends) {
        const QString name = user.displayName.value_or(QString()).trimmed();
        if (!name.isEmpty()) {
            put(MemberCandidate{user.id, name, user.avatar}, true);
        }
    }
    for (const ChatRoom& room : rooms) {
        if (offersPeer(room)) {
            put(MemberCandidate{room.peer->id, room.peer->displayName->trimmed(), room.peer->avatar}, false);
        }
    }
    // Sorting moves the entries, so the positions in indexById no longer hold and put must not be
    // called after this.
    std::sort(ordered.begin(), ordered.end(),
              [](const MemberCandidate& a, const MemberCandidate& b) { return a.name.toLower() < b.name.toLower(); });
    return ordered;
}

MemberPicker::MemberPicker(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent)
    : QWidget(parent), m_mediaCache(std::move(mediaCache)) {
    m_search = new SearchField(QString(), this);
    m_search->setObjectName(u"peopleSearch"_s);
    // The search field's own callback: the field goes with the picker.
    m_search->setOnChanged([this](const QString& text) {
        m_query = text.trimmed().toLower();
        applyFilter();
    });
    m_empty = new EmptyState(AppIcon::people, QString(), QString(), nullptr, this);
    m_empty->setObjectName(u"noKnownPeople"_s);
    m_rowsHolder = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The stretch stays last and takes the spare height, so a few rows sit at the top. rebuildRows
    // inserts its rows before it.
    m_rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(u"peopleList"_s);
    scroll->setWidget(m_rowsHolder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_search);
    column->addWidget(m_empty, 1);
    column->addWidget(scroll, 1);
    retranslate();
    // Starts without candidates, which shows the empty state until the owner gives a list.
    setList({});
}

bool MemberPicker::event(QEvent* event) {
    // Made before it has a place in a window, it takes its texts when it shows.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::Polish || event->type() == QEvent::Show) {
        retranslate();
    }
    return QWidget::event(event);
}

void MemberPicker::retranslate() {
    // Without a localization scope above the picker there are no texts to take yet; a later event
    // tries again.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_search->setHint(localizedText(this, u"Search by name"_s, u"Нэрээр хайх"_s));
    m_empty->setTitle(localizedText(this, u"Only friends and people you chat with can be added to a group"_s,
                                    u"Зөвхөн найз эсвэл чатладаг хүнээ группт нэмэх боломжтой"_s));
}

void MemberPicker::setList(MemberCandidateList list) {
    // Compared before m_list is replaced. Keeping the rows for an unchanged list spares new tiles
    // and avatars on each tap.
    const bool sameCandidates = list.candidates == m_list.candidates && !m_rowById.isEmpty();
    m_list = std::move(list);
    if (!sameCandidates) {
        rebuildRows();
    }
    for (auto it = m_rowById.cbegin(); it != m_rowById.cend(); ++it) {
        // Without the blocker, setChecked would emit toggled and send this selection back to
        // onChanged as a new change.
        const QSignalBlocker quiet(it->box);
        it->box->setChecked(m_list.selected.contains(it.key()));
    }
    const bool none = m_list.candidates.isEmpty();
    m_empty->setVisible(none);
    m_scroll->setVisible(!none);
    // Rebuilt rows know nothing of the search, so the current query is applied to them again.
    applyFilter();
}

void MemberPicker::rebuildRows() {
    for (const Row& row : std::as_const(m_rowById)) {
        delete row.tile;
    }
    m_rowById.clear();
    int position = 0;
    for (const MemberCandidate& candidate : std::as_const(m_list.candidates)) {
        auto* avatar = new ProfileAvatar(m_mediaCache, candidate.id, candidate.name, kAvatarSize);
        avatar->setPhotoLink(candidate.avatar ? candidate.avatar->id : QString(),
                             candidate.avatar ? QUrl(candidate.avatar->url) : QUrl());
        auto* box = new QCheckBox;
        box->setObjectName(u"check-"_s + QString::number(candidate.id));
        box->setAccessibleName(candidate.name);
        auto* tile = new PersonTile(rowParts(avatar, candidate.name, box), m_rowsHolder);
        tile->setObjectName(u"person-"_s + QString::number(candidate.id));
        // Copied for the callbacks, since candidate refers into m_list, which the next setList
        // replaces.
        const qint64 id = candidate.id;
        // The row's and the box's callbacks: both go with the picker.
        tile->setOnTap([this, id] { setChosen(id, !m_list.selected.contains(id)); });
        connect(box, &QCheckBox::toggled, this, [this, id](bool checked) { setChosen(id, checked); });
        m_rows->insertWidget(position++, tile);
        m_rowById.insert(id, Row{tile, box});
    }
}

// Hiding a row leaves its selection alone: people chosen before a search stay chosen while out of
// sight.
void MemberPicker::applyFilter() {
    for (const MemberCandidate& candidate : std::as_const(m_list.candidates)) {
        if (const auto row = m_rowById.constFind(candidate.id); row != m_rowById.constEnd()) {
            row->tile->setVisible(m_query.isEmpty() || candidate.name.toLower().contains(m_query));
        }
    }
}

// Removing the id first keeps it single, and appending keeps the order of choosing: with 7 and 9
// selected, choosing 4 gives 7, 9, 4, and dropping 7 then gives 9, 4.
void MemberPicker::setChosen(qint64 id, bool chosen) {
    QList<qint64> next = m_list.selected;
    next.removeAll(id);
    if (chosen) {
        next << id;
    }
    if (m_list.onChanged) {
        // m_list.selected is not touched here. An owner that refuses the choice calls setList with
        // the old selection, which sets the box back.
        m_list.onChanged(std::move(next));
    } else if (const auto row = m_rowById.constFind(id); row != m_rowById.constEnd()) {
        // Nobody takes the change: the box shows the selection as it stands.
        const QSignalBlocker quiet(row->box);
        row->box->setChecked(m_list.selected.contains(id));
    }
}

} // namespace ravolin
