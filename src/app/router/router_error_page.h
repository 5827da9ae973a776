#pragma once

#include <QWidget>
#include <functional>

namespace ravolin {

// The router's own page for a location that no route matches: what went wrong and a
// way back to the start.
class RouterErrorPage final : public QWidget {
    Q_OBJECT
public:
    RouterErrorPage(const QString& location, const QString& error, std::function<void()> goHome,
                    QWidget* parent = nullptr);
};

} // namespace ravolin
