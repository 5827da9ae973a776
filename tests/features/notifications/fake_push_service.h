#pragma once

#include "core/util/error.h"
#include "features/notifications/push_service.h"

namespace ravolin::test {

// A device with push: a token, a platform, a launch payload, and failures on demand.
// Renewed tokens and opened notifications are emitted by the test.
class FakePushService final : public DesktopPushService {
public:
    QCoro::Task<std::optional<QString>> token() override {
        if (tokenFails) {
            throw StateError(QStringLiteral("no token service"));
        }
        // A copy: a task's co_return of a member moves from it.
        co_return std::optional<QString>(currentToken);
    }
    std::optional<QString> platformName() const override { return platform; }
    QCoro::Task<std::optional<QJsonObject>> launchPayload() override {
        if (launchFails) {
            throw StateError(QStringLiteral("no launch record"));
        }
        co_return std::optional<QJsonObject>(launch);
    }

    std::optional<QString> currentToken = QStringLiteral("device-token-1");
    std::optional<QString> platform = QStringLiteral("test-platform");
    std::optional<QJsonObject> launch;
    bool tokenFails = false;
    bool launchFails = false;
};

} // namespace ravolin::test
