#pragma once

#include "core/state/consumer_widget.h"
#include "core/ui/load_more_error_row.h"
#include "features/feed/post.h"
#include "features/feed/post_pages.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace ravolin {

class PostCard;
class ProfileMediaTile;
class ProfileSectionTitle;

// One photo or video of a profile's grid: the post and the index of one of its media.
using ProfileMediaItem = std::pair<Post, int>;

// For each post in order and each of its media in order, the pair (post, index).
QList<ProfileMediaItem> profileMediaItems(const PostList& posts);

// A user's post photos and videos in one column: the first alone in a wide tile, the
// others two to a row (a row of one leaves its second half empty). Each tile is a
// ProfileMediaTile labelled by its position in the grid and the number of items.
class ProfileMediaGrid final : public QWidget {
    Q_OBJECT
public:
    // Width to height of the first tile and of the others.
    static constexpr qreal kWideAspect = 2.2;
    static constexpr qreal kTileAspect = 1.2;
    // Between the two tiles of a row, and between rows.
    static constexpr int kGap = 8;

    explicit ProfileMediaGrid(ProviderContainer& container, QWidget* parent = nullptr);

    // A tile already made for an item (by post and index) is kept for it.
    void setItems(const QList<ProfileMediaItem>& items);
    const QList<ProfileMediaTile*>& tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QRect> tileRects(int width) const;

    ProviderContainer& m_container;
    QList<ProfileMediaTile*> m_tiles;
};

// Where a profile's post rows come from, and what they do at their end.
struct ProfilePostRowsOptions {
    qint64 userId = 0;
    // Makes the view shown when the user has nothing to show.
    std::function<QWidget*()> emptyView;
    // Shows at most this many items, with "See all" (onSeeAll) when there are more; none:
    // all loaded items and, after them, the next page's row.
    std::optional<int> limit;
    std::function<void()> onSeeAll;
};

// The rows a profile shows of a user's post list, kept in step with it: while it loads a
// progress row, when it failed the error with "Try again" (which loads it anew), once
// loaded the posts' cards ("Recent posts") or their photos and videos ("Photos and
// videos"). Cards and tiles already made for a post are kept for it.
class ProfilePostRows final : public ConsumerWidget {
    Q_OBJECT
public:
    enum class Kind { recentPosts, mediaGrid };

    ProfilePostRows(ProviderContainer& container, Kind kind, ProfilePostRowsOptions options, QWidget* parent = nullptr);

    ProfileSectionTitle* sectionTitle() const { return m_title; }
    ProfileMediaGrid* grid() const { return m_grid; }
    QList<PostCard*> cards() const;
    LoadMoreErrorRow* loadMoreRow() const { return m_loadMore; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    // The rows of each state; the others are hidden.
    void showLoaded(const PostsPage& page);
    void showEmpty(bool shown);
    void showTitle(const QString& title, bool seeAll);
    void showCards(const PostList& posts);
    void showLoadMoreRow(const std::optional<LoadMoreState>& state);
    void loadMore();
    void invalidateList();

    Kind m_kind;
    ProfilePostRowsOptions m_options;
    QVBoxLayout* m_column;
    QWidget* m_loading;
    QWidget* m_error = nullptr;
    std::exception_ptr m_shownError;
    QWidget* m_empty = nullptr;
    ProfileSectionTitle* m_title = nullptr;
    QString m_titleShown;
    ProfileMediaGrid* m_grid = nullptr;
    QWidget* m_gridGap = nullptr;
    QWidget* m_cardColumn = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QHash<qint64, PostCard*> m_cards;
    LoadMoreErrorRow* m_loadMore = nullptr;
};

// A user's "Photos and videos": with a limit, the first limit items and "See all" when
// there are more (or more pages); without, every loaded item and the next page's row.
ProfilePostRows* buildProfileMediaGrid(ProviderContainer& container, std::function<QWidget*()> emptyView, qint64 userId,
                                       std::optional<int> limit = std::nullopt, std::function<void()> onSeeAll = {});

// A user's "Recent posts": with a limit, the title with "See all" (unless every post
// already shows) and the first limit cards; without, every loaded card and the next
// page's row.
ProfilePostRows* buildProfileRecentPosts(ProviderContainer& container, std::function<QWidget*()> emptyView, qint64 userId,
                                         std::optional<int> limit = std::nullopt, std::function<void()> onSeeAll = {});

} // namespace ravolin
