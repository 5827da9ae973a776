/*
 * Shows one user's posts on a profile, as cards or as a grid of their media, and follows the
 * watched page of posts. rebuild sorts the page's state into loading, failed or loaded, and
 * showLoaded then sets title, content, empty view and next-page row for the chosen kind. The show
 * helpers make widgets when first needed and insert them in one shared column, whose order they
 * must keep: loading, error or empty view, title, content, next-page row. Loading more or retrying
 * goes to the provider, and the outcome comes back through rebuild.
 */
#include "features/people/ui/profile_post_rows.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/ui/post_card.h"
#include "features/feed/ui/post_media_tile.h"
#include "features/people/ui/profile_sections.h"

#include <QEvent>
#include <QVBoxLayout>
#include <cmath>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Under the grid of photos and videos.
constexpr int kGridGapBelow = 16;

// Post id and media index together tell tiles apart, as one post can have several media: the third
// of post 42 gives "profileMedia-42-2".
QString tileKey(const ProfileMediaItem& item) {
    return u"profileMedia-"_s + QString::number(item.first.id) + u"-"_s + QString::number(item.second);
}

} // namespace

QList<ProfileMediaItem> profileMediaItems(const PostList& posts) {
    QList<ProfileMediaItem> items;
    // A post without images adds nothing, so posts and items differ in number: posts with 2, 0 and
    // 1 images give three items.
    for (const Post& post : posts.items()) {
        for (int index = 0; index < post.images.size(); ++index) {
            items.append({post, index});
        }
    }
    return items;
}

// ---- ProfileMediaGrid -----------------------------------------------------------------

ProfileMediaGrid::ProfileMediaGrid(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container) {
    setObjectName(u"profileMediaGrid"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Matches old tiles to the new items by object name, makes the tiles that are missing and deletes
// those left over, so an item that stays keeps its widget while its position and the total are
// renewed.
void ProfileMediaGrid::setItems(const QList<ProfileMediaItem>& items) {
    QHash<QString, ProfileMediaTile*> made;
    for (ProfileMediaTile* tile : std::as_const(m_tiles)) {
        made.insert(tile->objectName(), tile);
    }
    QList<ProfileMediaTile*> tiles;
    const int total = int(items.size());
    for (int i = 0; i < total; ++i) {
        const ProfileMediaItem& item = items[i];
        // A tile is found again only when its objectName equals tileKey for the item. take removes
        // it from made, so what remains there after the loop belongs to no shown item.
        if (ProfileMediaTile* kept = made.take(tileKey(item))) {
            kept->showMedium(item.first, item.second, i + 1, total);
            tiles.append(kept);
        } else {
            auto* tile = new ProfileMediaTile(m_container, item.first, item.second, i + 1, total, this);
            // Qt does not show a child added to a parent that is already visible, so a new tile
            // needs its own show.
            tile->show();
            tiles.append(tile);
        }
    }
    qDeleteAll(made);
    m_tiles = tiles;
    // Tiles are placed here because new items need not bring a resize event; tileRects counts
    // m_tiles, so the list must be replaced first.
    const QList<QRect> rects = tileRects(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setGeometry(rects[i]);
    }
    // The height depends on the number of tiles, so the parent layout has to ask for it again.
    updateGeometry();
}

// Gives one rectangle per tile, in tile order. At width 400 the first is 400 by 182 (400 / 2.2),
// the others 196 by 163 (392 / 2, then 196 / 1.2); the second row starts at 190 and the third at
// 361.
QList<QRect> ProfileMediaGrid::tileRects(int width) const {
    QList<QRect> rects;
    if (m_tiles.isEmpty() || width <= 0) {
        // Still one null rectangle per tile, so callers can index the result by tile even before
        // the grid has a width.
        return QList<QRect>(m_tiles.size());
    }
    const int wideHeight = int(std::lround(width / kWideAspect));
    rects.append(QRect(0, 0, width, wideHeight));
    const int half = (width - kGap) / 2;
    const int tileHeight = int(std::lround(half / kTileAspect));
    int top = wideHeight + kGap;
    for (int i = 1; i < m_tiles.size(); ++i) {
        // Tile 1 opens a row on the left, tile 2 closes it on the right, tile 3 opens the next.
        const bool second = (i - 1) % 2 == 1;
        // The right tile is measured from the right edge, so an odd spare pixel falls into the
        // gap: at width 401 both halves are 196 and the gap is 9.
        rects.append(QRect(second ? width - half : 0, top, half, tileHeight));
        if (second) {
            top += tileHeight + kGap;
        }
    }
    return rects;
}

int ProfileMediaGrid::heightForWidth(int width) const {
    const QList<QRect> rects = tileRects(width);
    int bottom = 0;
    for (const QRect& rect : rects) {
        // QRect::bottom is top + height - 1, hence the 1. Three tiles at width 400 give 190 + 163
        // = 353; null rectangles have bottom -1 and give 0.
        bottom = std::max(bottom, rect.bottom() + 1);
    }
    return bottom;
}

QSize ProfileMediaGrid::sizeHint() const {
    // Before the first layout there is no width, and a height needs one, so 400 stands in for it.
    const int width = this->width() > 0 ? this->width() : 400;
    return QSize(width, heightForWidth(width));
}

void ProfileMediaGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QList<QRect> rects = tileRects(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setGeometry(rects[i]);
    }
}

// ---- ProfilePostRows ------------------------------------------------------------------

ProfilePostRows::ProfilePostRows(ProviderContainer& container, Kind kind, ProfilePostRowsOptions options, QWidget* parent)
    : ConsumerWidget(container, parent), m_kind(kind), m_options(std::move(options)), m_column(new QVBoxLayout(this)) {
    setObjectName(kind == Kind::mediaGrid ? u"profileMediaRows"_s : u"profilePostRows"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_loading = new ProfileListLoading(this);
    m_column->addWidget(m_loading);
    // Comes last, since rebuild uses m_loading and inserts into m_column.
    rebuildNow();
}

// Read from the layout and not from m_cards, because a hash keeps no order and the layout holds
// the cards as they are shown.
QList<PostCard*> ProfilePostRows::cards() const {
    QList<PostCard*> shown;
    if (!m_cardLayout) {
        return shown;
    }
    for (int i = 0; i < m_cardLayout->count(); ++i) {
        if (auto* card = qobject_cast<PostCard*>(m_cardLayout->itemAt(i)->widget())) {
            shown.append(card);
        }
    }
    return shown;
}

bool ProfilePostRows::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // Made before it is placed: the rows show once there are texts above them.
        requestRebuild();
    } else if (event->type() == QEvent::LanguageChange) {
        // The empty view and the title are made in the language of their moment.
        delete m_empty;
        m_empty = nullptr;
        delete m_title;
        m_title = nullptr;
        // Without this, a title with unchanged text would match the old key in showTitle, which
        // would return early and leave the title missing.
        m_titleShown.clear();
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void ProfilePostRows::rebuild() {
    // Watched before the check for texts, so returning early still leaves the list followed; the
    // ParentChange event asks for the next rebuild.
    const AsyncValue<PostsPage>& list = watch(postsPageProvider(m_options.userId));
    if (!LocalizationsScope::find(this)) {
        return;
    }
    // A list that reloads while it still has a value does not count as loading, so its rows stay
    // in place of the spinner.
    const bool loading = list.isLoading() && !list.hasValue();
    // An error wins over a value held along with it: the rows are then emptied and the error
    // shows.
    const bool failed = !loading && list.hasError();
    m_loading->setVisible(loading);
    // Two exception_ptr are equal when they refer to the same exception object, so rebuilds during
    // one failure keep the error view and a new failure replaces it.
    if (failed && list.error() != m_shownError) {
        delete m_error;
        // Index 1 is just after the loading row, which stays at 0.
        m_error = new ProfileListError(list.error(), [this] { invalidateList(); }, this);
        m_column->insertWidget(1, m_error);
        m_shownError = list.error();
    }
    if (m_error) {
        m_error->setVisible(failed);
    }
    if (loading || failed || !list.hasValue()) {
        showEmpty(false);
        showTitle(QString(), false);
        showCards(PostList());
        if (m_grid) {
            m_grid->hide();
            m_gridGap->hide();
        }
        showLoadMoreRow(std::nullopt);
        return;
    }
    showLoaded(list.value());
}

void ProfilePostRows::showLoaded(const PostsPage& page) {
    const std::optional<int> limit = m_options.limit;
    const bool hasNext = page.next.has_value();
    const LoadMoreState state{page.loadingMore, page.loadMoreFailed};
    if (m_kind == Kind::mediaGrid) {
        QList<ProfileMediaItem> items = profileMediaItems(page.posts);
        // This kind hands showCards nothing but empty lists, so no card column is ever made for
        // it.
        showCards(PostList());
        if (items.isEmpty()) {
            // Nothing yet: the end of the list, or a page still to come.
            showEmpty(!hasNext);
            showTitle(QString(), false);
            if (m_grid) {
                m_grid->hide();
                m_gridGap->hide();
            }
            // The row shows even under a limit here: the loaded posts may have no media while a
            // later page does, and this row is the way to reach it.
            showLoadMoreRow(hasNext ? std::optional<LoadMoreState>(state) : std::nullopt);
            return;
        }
        // With a limit of 6, nine items or a further page give "See all"; exactly six items and no
        // further page do not.
        const bool more = hasNext || (limit && items.size() > *limit);
        showEmpty(false);
        showTitle(localizedText(this, u"Photos and videos"_s, u"Зураг, видео"_s), limit && more);
        if (limit && items.size() > *limit) {
            items = items.first(*limit);
        }
        if (!m_grid) {
            m_grid = new ProfileMediaGrid(container(), this);
            m_gridGap = new QWidget(this);
            m_gridGap->setFixedHeight(kGridGapBelow);
            // Goes before the next-page row if that exists, else at the end, which is after the
            // title made just above.
            const int at = m_loadMore ? m_column->indexOf(m_loadMore) : m_column->count();
            m_column->insertWidget(at, m_grid);
            m_column->insertWidget(at + 1, m_gridGap);
        }
        m_grid->setItems(items);
        m_grid->show();
        m_gridGap->show();
        // A limited section ends at its limit and has no next-page row; otherwise the row gets the
        // page's loading and failure flags.
        showLoadMoreRow(limit ? std::nullopt : std::optional<LoadMoreState>(state));
        return;
    }
    if (page.posts.isEmpty() && !hasNext) {
        showEmpty(true);
        showTitle(QString(), false);
        showCards(PostList());
        showLoadMoreRow(std::nullopt);
        return;
    }
    showEmpty(false);
    // With a limit of 5, five posts and no next page drop "See all"; three posts with a next page
    // keep it, since more may follow.
    const bool everyPostShows = limit && *limit >= page.posts.size() && !hasNext;
    if (limit) {
        showTitle(localizedText(this, u"Recent posts"_s, u"Сүүлийн постууд"_s), !everyPostShows);
    } else {
        showTitle(QString(), false);
    }
    PostList shown = page.posts;
    // Copies the first limit posts into a new list, leaving the provider's page untouched: 8 posts
    // and a limit of 5 give 5 cards.
    if (limit && shown.size() > *limit) {
        shown = PostList(std::vector<Post>(shown.items().begin(), shown.items().begin() + *limit));
    }
    showCards(shown);
    showLoadMoreRow(limit ? std::nullopt : std::optional<LoadMoreState>(state));
}

void ProfilePostRows::showEmpty(bool shown) {
    // The factory runs when the view is first needed, and again after a language change has
    // deleted it. Its result is used at once, so it must return a widget, which then belongs to
    // this one.
    if (shown && !m_empty && m_options.emptyView) {
        m_empty = m_options.emptyView();
        m_empty->setParent(this);
        m_column->insertWidget(1, m_empty);
    }
    if (m_empty) {
        m_empty->setVisible(shown);
    }
}

void ProfilePostRows::showTitle(const QString& title, bool seeAll) {
    // The title is made again when its text or its "See all" changes.
    const QString shown = title.isEmpty() ? QString() : title + (seeAll ? u"|seeAll"_s : u"|"_s);
    if (shown == m_titleShown) {
        return;
    }
    delete m_title;
    m_title = nullptr;
    m_titleShown = shown;
    if (title.isEmpty()) {
        return;
    }
    m_title = new ProfileSectionTitle(title, seeAll ? m_options.onSeeAll : std::function<void()>(), this);
    // Above the grid, the cards and the next page's row.
    int at = m_column->count();
    // The smallest index among those that exist is where the content begins; with none of them
    // made yet the title goes to the end, and they are inserted after it later.
    for (QWidget* below : {static_cast<QWidget*>(m_grid), m_cardColumn, static_cast<QWidget*>(m_loadMore)}) {
        if (below) {
            at = std::min(at, m_column->indexOf(below));
        }
    }
    m_column->insertWidget(at, m_title);
}

// Brings the cards in line with posts by id. With cards 1, 2, 3 and posts 3, 2, 4, cards 3 and 2
// are moved, 4 is made and 1 is deleted.
void ProfilePostRows::showCards(const PostList& posts) {
    if (posts.isEmpty() && !m_cardColumn) {
        return;
    }
    if (!m_cardColumn) {
        m_cardColumn = new QWidget(this);
        m_cardLayout = new QVBoxLayout(m_cardColumn);
        m_cardLayout->setContentsMargins(0, 0, 0, 0);
        m_cardLayout->setSpacing(0);
        const int at = m_loadMore ? m_column->indexOf(m_loadMore) : m_column->count();
        m_column->insertWidget(at, m_cardColumn);
    }
    QHash<qint64, PostCard*> made = std::exchange(m_cards, {});
    for (const Post& post : posts.items()) {
        PostCard* card = made.take(post.id);
        if (!card) {
            card = new PostCard(container(), false, {}, m_cardColumn);
        }
        // setPost is skipped for an equal post, so an unchanged card is not filled again.
        if (card->post() != post) {
            card->setPost(post);
        }
        // Taking a kept card out and adding it at the end puts the layout in the order of posts
        // once the loop is done.
        m_cardLayout->removeWidget(card);
        m_cardLayout->addWidget(card);
        card->show();
        m_cards.insert(post.id, card);
    }
    qDeleteAll(made);
    m_cardColumn->setVisible(!posts.isEmpty());
}

// No state hides the row. Once made it stays last, because the grid and the card column are
// inserted before it.
void ProfilePostRows::showLoadMoreRow(const std::optional<LoadMoreState>& state) {
    if (state && !m_loadMore) {
        m_loadMore = new LoadMoreErrorRow([this] { loadMore(); }, this);
        m_column->addWidget(m_loadMore);
    }
    if (m_loadMore) {
        m_loadMore->setVisible(state.has_value());
        if (state) {
            m_loadMore->setState(*state);
        }
    }
}

void ProfilePostRows::loadMore() {
    // Nothing here waits for the result; the page's loadingMore and loadMoreFailed flags bring it
    // to the row on a later rebuild.
    detach(read(postsPageProvider(m_options.userId).notifier()).loadMore(true), u"profile: next page not loaded"_s);
}

void ProfilePostRows::invalidateList() {
    container().invalidate(postsPageProvider(m_options.userId));
}

ProfilePostRows* buildProfileMediaGrid(ProviderContainer& container, std::function<QWidget*()> emptyView, qint64 userId,
                                       std::optional<int> limit, std::function<void()> onSeeAll) {
    // Made without a parent, so the caller owns it until it is placed; placing it triggers the
    // rebuild that finds the texts.
    return new ProfilePostRows(container, ProfilePostRows::Kind::mediaGrid,
                               ProfilePostRowsOptions{userId, std::move(emptyView), limit, std::move(onSeeAll)});
}

ProfilePostRows* buildProfileRecentPosts(ProviderContainer& container, std::function<QWidget*()> emptyView, qint64 userId,
                                         std::optional<int> limit, std::function<void()> onSeeAll) {
    return new ProfilePostRows(container, ProfilePostRows::Kind::recentPosts,
                               ProfilePostRowsOptions{userId, std::move(emptyView), limit, std::move(onSeeAll)});
}

} // namespace ravolin
