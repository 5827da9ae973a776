#pragma once

#include "core/l10n/app_localizations.h"
#include "features/feed/post.h"

#include <QString>

class QWidget;

namespace ravolin {

// english, or mongolian when texts are the Mongolian ones.
QString pickText(const AppLocalizations& texts, const QString& english, const QString& mongolian);
// The same in the texts in force at context.
QString pickText(const QWidget* context, const QString& english, const QString& mongolian);

// The label after a post's like count: "like" for one and "likes" otherwise, by the
// English plural rules; "таалагдсан" for every count.
QString likeCountLabel(const AppLocalizations& texts, qint64 count);
// Likewise "comment" / "comments"; "сэтгэгдэл" for every count.
QString commentCountLabel(const AppLocalizations& texts, qint64 count);

// Who liked post: the names of its first three likers that are not blank, joined by
// ", ", then " and " N " more" (Mongolian " болон бусад " N) for the likes beyond the
// likers taken; empty when no name is left.
QString likedByText(const AppLocalizations& texts, const Post& post);

// "Photo 2 of 5" or "Video 2 of 5" (position counted from 1).
QString mediaItemLabel(const AppLocalizations& texts, PostMediaKind kind, int position, int total);

// "All friends" or "Only me".
QString audienceText(const AppLocalizations& texts, PostVisibility visibility);

} // namespace ravolin
