#pragma once

#include "core/state/consumer.h"

#include <QObject>
#include <memory>

namespace ravolin {

class AppLifecycle;
class ChatRepository;

// Starts and stops the chat connection with the app: a new repository (a sign-in) is
// resumed at once unless the app is paused, else held until the app comes back; a pause
// of the app pauses it and a resume resumes it. The hidden and inactive states change
// nothing, so a minimised or inactive window keeps its socket.
class ChatLifecycleBinder final : public QObject {
    Q_OBJECT
public:
    ChatLifecycleBinder(ProviderContainer& container, QWidget* home);

private:
    void rebuild();

    std::shared_ptr<AppLifecycle> m_lifecycle;
    std::shared_ptr<ChatRepository> m_repository;
    Consumer m_consumer;
};

} // namespace ravolin
