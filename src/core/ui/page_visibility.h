#pragma once

#include <QObject>

class QWidget;

namespace ravolin {

// Whether a routed page is in sight: the top page of its stack, in the selected branch,
// with no overlay route over it. The window's activation plays no part, so a dialog the
// page opens itself (a file picker) leaves it shown. The router's view keeps it.
class PageVisibility final : public QObject {
    Q_OBJECT
public:
    explicit PageVisibility(QObject* parent);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    // The visibility of the innermost routed page that holds widget; null outside one.
    static PageVisibility* of(const QWidget* widget);

signals:
    void shownChanged(bool shown);

private:
    bool m_shown = false;
};

} // namespace ravolin
