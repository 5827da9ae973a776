/*
 * Builds the short English or Mongolian texts shown with a post, from passed-in values and with no
 * state kept. The labels below go through the first pickText, which chooses between two finished
 * strings, so both wordings are built before the language is tested. The like and comment labels
 * leave the number to the caller, while the liked-by and media texts carry their own.
 */
#include "features/feed/ui/feed_texts.h"

#include "core/l10n/localizations_scope.h"

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The likers the liked-by line names at the most.
constexpr qsizetype kNamedLikers = 3;

} // namespace

QString pickText(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

QString pickText(const QWidget* context, const QString& english, const QString& mongolian) {
    return localizedText(context, english, mongolian);
}

// Only a count of exactly 1 takes the singular, so 0 gives "likes".
QString likeCountLabel(const AppLocalizations& texts, qint64 count) {
    return pickText(texts, count == 1 ? u"like"_s : u"likes"_s, u"таалагдсан"_s);
}

QString commentCountLabel(const AppLocalizations& texts, qint64 count) {
    return pickText(texts, count == 1 ? u"comment"_s : u"comments"_s, u"сэтгэгдэл"_s);
}

QString likedByText(const AppLocalizations& texts, const Post& post) {
    // first() needs a length within the list, hence the smaller of 3 and its size.
    const QList<PostAuthor> taken = post.likers.first(std::min(kNamedLikers, post.likers.size()));
    QStringList names;
    for (const PostAuthor& liker : taken) {
        if (const QString name = liker.displayNameOrEmpty(); !name.isEmpty()) {
            names << name;
        }
    }
    if (names.isEmpty()) {
        return {};
    }
    const QString joined = names.join(u", "_s);
    // A liker with a blank name is left out of the line but still counts as taken: 10 likes and
    // three likers, one of them blank, give "A, B and 7 more".
    const qint64 more = post.likeCount - taken.size();
    if (more < 1) {
        return joined;
    }
    return pickText(texts, joined + u" and "_s + QString::number(more) + u" more"_s,
                    joined + u" болон бусад "_s + QString::number(more));
}

QString mediaItemLabel(const AppLocalizations& texts, PostMediaKind kind, int position, int total) {
    const QString n = QString::number(position);
    const QString of = QString::number(total);
    if (kind == PostMediaKind::video) {
        return pickText(texts, u"Video "_s + n + u" of "_s + of, of + u" файлын "_s + n + u"-р видео"_s);
    }
    return pickText(texts, u"Photo "_s + n + u" of "_s + of, of + u" зурагны "_s + n + u"-р зураг"_s);
}

QString audienceText(const AppLocalizations& texts, PostVisibility visibility) {
    return visibility == PostVisibility::onlyMe ? pickText(texts, u"Only me"_s, u"Зөвхөн би"_s)
                                                : pickText(texts, u"All friends"_s, u"Бүх найз"_s);
}

} // namespace ravolin
