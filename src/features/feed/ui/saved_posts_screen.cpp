/*
 * Shows the loading, error, empty or list view, picked from the state of savedPostsProvider. The
 * constructor builds them once in one column, and from then on rebuild only switches their
 * visibility and fills in texts and rows. Scrolling near the end asks the provider's notifier for
 * another page, whose posts reach the model and the footer through rebuild.
 */
#include "features/feed/ui/saved_posts_screen.h"

#include "core/async/detach.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/empty_state.h"
#include "core/ui/load_more_error_row.h"
#include "core/ui/loading_view.h"
#include "core/ui/navigation.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/themed_text.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/ui/screen_title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

SavedPostsScreen::SavedPostsScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"SavedPostsScreen"_s);
    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] { goBack(read(navigationProvider), u"/home/me"_s); },
                              RvIconButtonVariant::outlined);
    m_back->setObjectName(u"savedBack"_s);
    m_title = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary);
    QHBoxLayout* bar = screenTitleBar(m_back, m_title);

    m_loading = new LoadingView(std::nullopt, this);
    // A failed first page is retried by invalidating the whole provider, while the footer's retry
    // below asks only for the next page and leaves the posts already shown alone.
    m_error = new ErrorRetryView(QString(), [this] { container().invalidate(savedPostsProvider); }, AppIcon::cloudOff, this);
    m_error->retryButton()->setObjectName(u"retry"_s);
    m_empty = new EmptyState(AppIcon::bookmark, QString(), QString(), nullptr, this);
    m_empty->setObjectName(u"savedEmpty"_s);
    m_model = new PostListModel(this);
    m_list = makePostList(container(), m_model, u"savedList"_s, this);
    m_footer = new LoadMoreErrorRow([this] { detach(read(savedPostsProvider.notifier()).loadMore(true), u"saved: next page failed"_s); });
    m_list->setFooter(m_footer);
    connect(m_list, &LazyListView::scrolled, this, [this] { onScroll(); });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(bar);
    page->addWidget(m_loading, 1);
    page->addWidget(m_error, 1);
    page->addWidget(m_empty, 1);
    page->addWidget(m_list, 1);
    // Comes last because rebuild uses all the widgets and the model made above.
    rebuildNow();
}

bool SavedPostsScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The texts are set in rebuild, so a new language needs one even when the provider's state
        // is unchanged.
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void SavedPostsScreen::rebuild() {
    // Watched ahead of the early return, so the screen follows the provider even if no
    // localizations scope is found this time.
    const AsyncValue<SavedPostsPage>& saved = watch(savedPostsProvider);
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    m_title->setText(localizedText(this, u"Saved posts"_s, u"Хадгалсан постууд"_s));
    m_back->setToolTip(localizedText(this, u"Back"_s, u"Буцах"_s));
    m_empty->setTitle(localizedText(this, u"Posts you save appear here."_s, u"Хадгалсан постууд энд гарна."_s));
    // A reload that still has a value does not count as loading, so the posts stay in view. An
    // error does win over an older value. The page is taken only when neither holds, which keeps
    // the views from showing together.
    const bool loading = saved.isLoading() && !saved.hasValue();
    const bool failed = !loading && saved.hasError();
    const SavedPostsPage* page = loading || failed ? nullptr : saved.valueOrNull();
    m_loading->setVisible(loading);
    m_error->setVisible(failed);
    m_empty->setVisible(page && page->posts.isEmpty());
    m_list->setVisible(page && !page->posts.isEmpty());
    if (failed) {
        // An error with no message of its own gets the generic text.
        m_error->setTitle(errorMessage(texts, saved.error()).value_or(genericErrorText(texts)));
    }
    if (page) {
        m_model->setList(page->posts);
        m_footer->setState(LoadMoreState{page->loadingMore, page->loadMoreFailed});
    }
}

void SavedPostsScreen::onScroll() {
    // When the container holds no such provider, a late scroll asks for nothing.
    if (isNearListEnd(*m_list) && container().exists(savedPostsProvider)) {
        detach(read(savedPostsProvider.notifier()).loadMore(), u"saved: next page failed"_s);
    }
}

} // namespace ravolin
