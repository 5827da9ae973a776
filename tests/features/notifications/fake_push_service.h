#pragma once

#include "core/async/completer.h"
#include "core/util/error.h"
#include "features/notifications/push_service.h"

namespace ravolin::test {

// A device with push: a token, a platform, a launch payload, a permission the test
// decides, and failures on demand. Renewed tokens and opened notifications are emitted by
// the test. Counts what it was asked.
class FakePushService final : public DesktopPushService {
public:
    QCoro::Task<std::optional<QString>> token() override {
        ++tokenReads;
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

    QCoro::Task<> createMessagesChannel() override {
        ++messagesChannels;
        if (channelsFail) {
            throw StateError(QStringLiteral("no channel service"));
        }
        co_return;
    }
    QCoro::Task<> createSocialChannel() override {
        ++socialChannels;
        if (channelsFail) {
            throw StateError(QStringLiteral("no channel service"));
        }
        co_return;
    }
    QCoro::Task<PushAuthorization> permissionStatus() override {
        if (statusFails) {
            throw StateError(QStringLiteral("no permission service"));
        }
        if (statusHeld) {
            co_return co_await heldStatus.future();
        }
        co_return platformStatus;
    }
    // Answers grant, or, while held, once the test completes heldAnswer. A granted
    // request brings the token the device had none of before.
    QCoro::Task<bool> requestPermission() override {
        ++permissionRequests;
        if (requestFails) {
            throw StateError(QStringLiteral("no permission service"));
        }
        bool granted = grant;
        if (held) {
            granted = co_await heldAnswer.future();
        }
        if (granted && tokenOnGrant) {
            currentToken = tokenOnGrant;
        }
        co_return granted;
    }
    QCoro::Task<bool> openSettings() override {
        ++settingsOpened;
        if (settingsFail) {
            throw StateError(QStringLiteral("no settings app"));
        }
        co_return settingsOpen;
    }

    std::optional<QString> currentToken = QStringLiteral("device-token-1");
    std::optional<QString> platform = QStringLiteral("test-platform");
    std::optional<QJsonObject> launch;
    bool tokenFails = false;
    bool launchFails = false;

    PushAuthorization platformStatus = PushAuthorization::denied;
    bool statusFails = false;
    // While held, the status comes once the test completes heldStatus.
    bool statusHeld = false;
    Completer<PushAuthorization> heldStatus;
    bool grant = false;
    bool held = false;
    Completer<bool> heldAnswer;
    std::optional<QString> tokenOnGrant;
    bool requestFails = false;
    bool settingsOpen = true;
    bool settingsFail = false;
    bool channelsFail = false;

    int tokenReads = 0;
    int permissionRequests = 0;
    int settingsOpened = 0;
    int messagesChannels = 0;
    int socialChannels = 0;
};

} // namespace ravolin::test
