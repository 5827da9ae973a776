#pragma once

#include "core/state/notifier.h"
#include "core/state/ref.h"
#include "features/auth/data/session_state.h"
#include "features/feed/post.h"

#include <QList>
#include <QSet>
#include <optional>

namespace ravolin {

// The signed-in user's id; none in any other session state.
std::optional<qint64> signedInUserId(const SessionState& state);

// The authors whose posts later pages leave out (the people the user blocked since the
// lists loaded). Empty again whenever another user signs in.
class HiddenPostAuthorsNotifier : public Notifier<QSet<qint64>> {
public:
    QSet<qint64> build() override;

    void add(qint64 userId);
    void remove(qint64 userId);
};

inline const NotifierProvider<HiddenPostAuthorsNotifier> hiddenPostAuthorsProvider{"hiddenPostAuthorsProvider"};

// posts without those of hidden authors, in their order; read, not watched.
QList<Post> filterHiddenAuthors(Ref& ref, const QList<Post>& posts);

} // namespace ravolin
