#pragma once

#include "core/state/consumer.h"

#include <QObject>
#include <memory>

namespace ravolin {

class AppLifecycle;
class ChatRepository;
class DesktopNotifier;

// Keeps the signed-in user's chat repository told whether the app is in front: at every
// lifecycle change (in front exactly when resumed) and when the repository changes (in
// front when resumed or when nothing was reported yet). Owns the desktop notifier of the
// signed-in user's repository, made anew when the repository changes and stopped when
// it goes. Lives as long as the home.
class DesktopNotificationListener final : public QObject {
    Q_OBJECT
public:
    DesktopNotificationListener(ProviderContainer& container, QWidget* home);
    ~DesktopNotificationListener() override;

private:
    void rebuild();

    QWidget* m_home;
    std::shared_ptr<AppLifecycle> m_lifecycle;
    std::shared_ptr<ChatRepository> m_repository;
    std::unique_ptr<DesktopNotifier> m_notifier;
    Consumer m_consumer;
};

} // namespace ravolin
