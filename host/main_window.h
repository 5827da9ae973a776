#pragma once

#include "platform/app_host.h"
#include "platform/plugin_registry.h"

#include <QMainWindow>

namespace ravolin {

// The host's one window: it carries the product name, opens centred at its content
// size, and shows the app's root view once the app hands it over.
class MainWindow final : public QMainWindow, public AppHost {
    Q_OBJECT
public:
    // Content size of a new window.
    static constexpr QSize kContentSize{1280, 800};
    // The smallest content the app's layouts are made for.
    static constexpr QSize kMinimumContentSize{420, 600};

    explicit MainWindow(QWidget* parent = nullptr);

    PluginRegistry& plugins() override { return m_plugins; }
    void showRootView(QWidget* root) override;
    void bringToFront() override;

signals:
    void rootViewShown();

private:
    void centreOnScreen();

    PluginRegistry m_plugins;
};

} // namespace ravolin
