/*
 * Keeps the ids of authors to leave out and filters post lists against them. Changes go through
 * setState with an altered copy, while the filter reads the set at the moment it is called, so
 * lists filtered earlier stay as they were.
 */
#include "features/feed/hidden_post_authors.h"

#include "features/auth/data/session_controller.h"

namespace ravolin {

std::optional<qint64> signedInUserId(const SessionState& state) {
    const auto* signedIn = std::get_if<SignedIn>(&state);
    return signedIn ? std::optional<qint64>(signedIn->account.id) : std::nullopt;
}

QSet<qint64> HiddenPostAuthorsNotifier::build() {
    // The result is not needed: selecting just the id is what ties this set to the signed-in user.
    ref().select(sessionControllerProvider, signedInUserId);
    return {};
}

void HiddenPostAuthorsNotifier::add(qint64 userId) {
    QSet<qint64> next = state();
    next.insert(userId);
    setState(std::move(next));
}

void HiddenPostAuthorsNotifier::remove(qint64 userId) {
    QSet<qint64> next = state();
    next.remove(userId);
    setState(std::move(next));
}

QList<Post> filterHiddenAuthors(Ref& ref, const QList<Post>& posts) {
    const QSet<qint64>& hidden = ref.read(hiddenPostAuthorsProvider);
    if (hidden.isEmpty()) {
        return posts;
    }
    QList<Post> shown;
    shown.reserve(posts.size());
    for (const Post& post : posts) {
        if (!hidden.contains(post.author.id)) {
            shown.append(post);
        }
    }
    return shown;
}

} // namespace ravolin
