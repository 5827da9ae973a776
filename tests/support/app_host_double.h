#pragma once

#include "platform/app_host.h"
#include "platform/plugin_registry.h"

#include <QByteArray>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace ravolin::test {

// The host program for a start of the app in a test: the keychain in memory, the root
// view kept (and deleted with the host), and every request to come to the front counted.
class RecordingHost final : public AppHost {
public:
    RecordingHost();
    ~RecordingHost() override;
    PluginRegistry& plugins() override { return registry; }
    void showRootView(QWidget* view) override { root = view; }
    void bringToFront() override { ++raised; }

    PluginRegistry registry;
    QWidget* root = nullptr;
    int raised = 0;
};

// Environment variables set for a test, put back as they were when it goes.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

    void set(const char* name, const QByteArray& value);

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

} // namespace ravolin::test
