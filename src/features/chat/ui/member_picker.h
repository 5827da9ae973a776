#pragma once

#include "features/chat/data/chat_room.h"
#include "features/people/user.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QVBoxLayout;

namespace ravolin {

class CachedImageLoader;
class EmptyState;
class PersonTile;
class SearchField;

// Someone who may be added to a group.
struct MemberCandidate {
    qint64 id = 0;
    // Trimmed, never empty.
    QString name;
    std::optional<MediaLink> avatar;

    bool operator==(const MemberCandidate&) const = default;
};

// Only friends and people the user already chats with may be chosen: the friends with a
// name, then the peers of direct rooms that have a message, are not blocked either way,
// whose account is not deleted and who have a name; each person once, sorted by the name
// in lower case.
QList<MemberCandidate> buildMemberCandidates(const QList<User>& friends, const QList<ChatRoom>& rooms);

// The picker's configuration. The picker never changes selected itself: each change goes
// to onChanged as a new set, and the owner hands it back.
struct MemberCandidateList {
    QList<MemberCandidate> candidates;
    // In the order chosen.
    QList<qint64> selected;
    std::function<void(QList<qint64> selected)> onChanged;
};

// A searchable list of candidates with a check box each ("person-" + id). The search
// ("peopleSearch") matches anywhere in the name, ignoring case. Without any candidate it
// says who can be added ("noKnownPeople"). It sets no limit of its own.
class MemberPicker final : public QWidget {
    Q_OBJECT
public:
    explicit MemberPicker(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent = nullptr);

    void setList(MemberCandidateList list);
    // The trimmed, lower-cased search text.
    const QString& query() const { return m_query; }
    SearchField* searchField() const { return m_search; }

protected:
    bool event(QEvent* event) override;

private:
    struct Row {
        PersonTile* tile = nullptr;
        QCheckBox* box = nullptr;
    };

    void retranslate();
    void rebuildRows();
    void applyFilter();
    void setChosen(qint64 id, bool chosen);

    std::shared_ptr<CachedImageLoader> m_mediaCache;
    MemberCandidateList m_list;
    QString m_query;
    SearchField* m_search;
    EmptyState* m_empty;
    QWidget* m_scroll;
    QWidget* m_rowsHolder;
    QVBoxLayout* m_rows;
    QHash<qint64, Row> m_rowById;
};

} // namespace ravolin
