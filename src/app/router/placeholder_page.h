#pragma once

#include "app/router/routed_screen.h"

#include <QList>
#include <QPair>
#include <QWidget>
#include <functional>
#include <optional>

namespace ravolin {

class ThemedText;

// Stands in for a screen that is not built yet: a plain page titled with the screen's
// name, listing the parameters it was opened with.
class PlaceholderPage final : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    // Parameter names with their values as text; none shows as "none".
    using Arguments = QList<QPair<QString, std::optional<QString>>>;
    // Reads the screen's parameters from its route state; the same names each time.
    using ArgumentReader = std::function<Arguments(const RouteState& state)>;

    enum class Shape {
        page,
        // A column at the left on wide windows, the rest left clear for the barrier below.
        panel,
    };

    PlaceholderPage(const QString& screenName, ArgumentReader readArguments, const RouteState& state,
                    Shape shape = Shape::page, QWidget* parent = nullptr);

    // The value of a parameter; none when it has none (or no such parameter exists).
    std::optional<QString> argument(const QString& name) const;

    void routeStateChanged(const RouteState& state) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect panelRect() const;
    void showArguments();

    ArgumentReader m_readArguments;
    Arguments m_arguments;
    QList<ThemedText*> m_lines;
    Shape m_shape;
    QWidget* m_content;
};

} // namespace ravolin
