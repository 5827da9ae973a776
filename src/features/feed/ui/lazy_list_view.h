#pragma once

#include "core/async/lifetime.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QAbstractItemModel;

namespace ravolin {

class ProgressSpinner;

// A scrolling column of rows of any height: a header, the rows of a keyed list model,
// and a footer. Only the rows near sight exist as widgets (those that leave are hidden
// and made over for the rows that come), so a list of thousands costs the rows in sight;
// the others cost their measured or estimated height. The column is at most a given
// width, centred, with a least margin at each side.
//
// It holds its place by the row at its top edge: rows measured, changed, added or taken
// away above it leave it where it is, except at the very top, where new rows come into
// sight. Dragging the content or scrolling (wheel, touchpad) past the top pulls to
// refresh, with a spinner at the top until the refresh has finished.
class LazyListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Makes the widget of a row, and shows a row of the model in such a widget (one made
    // for another row, too).
    struct RowWidgets {
        std::function<QWidget*()> make;
        std::function<void(QWidget* widget, int row)> bind;
    };

    // The height a row is taken to have until it has been measured.
    static constexpr int kEstimatedRowHeight = 320;
    // How far beyond the viewport rows are kept made, both ways.
    static constexpr int kMadeMargin = 400;
    // How far past the top a drag or a scroll pulls to refresh.
    static constexpr int kPullDistance = 48;

    explicit LazyListView(QWidget* parent = nullptr);
    ~LazyListView() override;

    // The rows are those of model, keyed by its KeyRole.
    void setModel(QAbstractItemModel* model, RowWidgets rows);
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    // The column: at most maxWidth wide, with at least minMargin at each side.
    void setColumn(int maxWidth, int minMargin);
    // A pull past the top runs refresh; none: pulling does nothing.
    void setOnPullToRefresh(std::function<QCoro::Task<>()> refresh);

    int sideMargin() const;
    int columnWidth() const;
    // How far the content reaches below the viewport's bottom edge; 0 at the end.
    int remainingExtent() const;
    // Scrolls by dy px as the user would (negative: up); past the top it pulls.
    void scrollBy(int dy);
    // Brings the row of key into sight at the top.
    void scrollToKey(const QString& key);

    // The widget showing the row of key now; null while it is not made.
    QWidget* widgetFor(const QString& key) const;
    // Row widgets that exist: those in sight and near it, and the spares.
    int madeRowCount() const { return int(m_made.size() + m_spares.size()); }
    bool isRefreshing() const { return m_refreshing; }

signals:
    // The user scrolled, or tried to at an end: the screens page on it.
    void scrolled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the header or footer in the viewport, following its changes of size.
    void adoptPart(QWidget* part);
    QString keyAt(int row) const;
    int heightOf(int row) const;
    int measure(QWidget* widget) const;
    int partHeight(QWidget* part) const;
    void forgetHeights(int first, int last);
    void rebindRows(int first, int last);
    void rememberAnchor();
    void arrange();
    // One arrange on a later turn, however many changes ask for it until then.
    void arrangeLater();
    // Lays out the rows once; false when a row measured otherwise than it was taken to be.
    bool placeRows(int top, int viewTop, int viewBottom, int left, int width);
    QWidget* widgetForRow(int row, const QString& key);
    void releaseRowsOutside(const QHash<QString, QWidget*>& kept);
    void pull(int distance);
    QCoro::Task<> runRefresh();

    QAbstractItemModel* m_model = nullptr;
    RowWidgets m_rows;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_footer;
    int m_maxWidth = 680;
    int m_minMargin = 13;
    std::function<QCoro::Task<>()> m_refresh;

    // Measured heights by key, at m_measuredWidth.
    QHash<QString, int> m_heights;
    int m_measuredWidth = -1;
    // Made widgets by the key of the row they show, and the ones free for other rows.
    QHash<QString, QWidget*> m_made;
    std::vector<QWidget*> m_spares;

    // The row at the top edge and how far the edge lies below that row's top.
    std::optional<QString> m_anchorKey;
    int m_anchorOffset = 0;
    bool m_arranging = false;
    bool m_arrangeQueued = false;

    // A drag of the content: where the mouse was last, and how far it pulled past the top.
    std::optional<QPoint> m_dragFrom;
    int m_pulled = 0;
    bool m_refreshing = false;
    ProgressSpinner* m_refreshIndicator;
    Lifetime m_lifetime;
};

} // namespace ravolin
