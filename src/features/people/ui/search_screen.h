#pragma once

#include "core/state/consumer_widget.h"
#include "features/people/ui/local_search.h"

#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace ravolin {

class EmptyState;
class ErrorRetryView;
class LoadingView;
class RvIconButton;
class SearchField;
class ThemedText;

// The search as the user types among the friends, the chats and the posts of the home
// feed loaded so far: up to 6 people, 8 chats and 8 posts, each section in the order of
// its source. With no match it waits while the friends or the feed still load, and
// offers "Try again" when either failed. The sources are watched while it shows, so
// lists that were not loaded load. A chosen row replaces the location.
class SearchPanel final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit SearchPanel(QWidget* parent);

    SearchField* field() const { return m_field; }
    const LocalSearchResults& results() const { return m_results; }
    // "searchClose": shown beside the field while the panel floats.
    RvIconButton* closeButton() const { return m_close; }
    // Leaves the route.
    void closeRoute();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    void showResults(const AppLocalizations& texts, qint64 myId);
    void go(const QString& location);

    SearchField* m_field;
    RvIconButton* m_close;
    EmptyState* m_prompt;
    LoadingView* m_loading;
    ErrorRetryView* m_error;
    EmptyState* m_empty;
    QScrollArea* m_scroll;
    QVBoxLayout* m_sections;
    QWidget* m_shownSections = nullptr;
    // Made again only when a source or the language changed, not on a keystroke.
    LocalSearchIndex m_index;
    LocalSearchResults m_results;
    // The repository whose room list the results follow.
    const QObject* m_followed = nullptr;
    QMetaObject::Connection m_roomsChanged;
};

// "/home/search": the search panel floating as a card over the page below on windows
// at least 1100 wide (at most 640 wide, and as tall as the window less 96, at least 320),
// else a full page under a bar with "searchBack" and the title. Both close the route.
class SearchScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SearchScreen(QWidget* parent);

    SearchPanel* panel() const { return m_panel; }
    bool isFloating() const { return m_floating; }
    // Where the panel shows: the floating card, or the page below the bar.
    QRect panelGeometry() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange();

    QWidget* m_bar;
    RvIconButton* m_back;
    ThemedText* m_title;
    SearchPanel* m_panel;
    // The floating card, or the page's area below the bar.
    QRect m_card;
    bool m_floating = false;
};

} // namespace ravolin
