#pragma once

class QWidget;

namespace ravolin {

class PluginRegistry;

// What the host program offers the app: its plug-ins and the window that shows the
// app's root view.
class AppHost {
public:
    virtual ~AppHost() = default;
    virtual PluginRegistry& plugins() = 0;
    // Takes ownership of root and shows it as the window's content.
    virtual void showRootView(QWidget* root) = 0;
    // Brings the window to the front (a second start of the app asked for it).
    virtual void bringToFront() {}
};

} // namespace ravolin
