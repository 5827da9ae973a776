#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>

namespace ravolin {

class ChatRepository;

// Follows the signed-in user's chat repository for a view that counts its rooms: calls
// onChange for every change of the one followed, and lets go of one that has ended (its
// successor, if any, comes through the provider).
class ChatRepositoryFollower {
public:
    ChatRepositoryFollower(QObject* context, std::function<void()> onChange);
    ~ChatRepositoryFollower();
    ChatRepositoryFollower(const ChatRepositoryFollower&) = delete;
    ChatRepositoryFollower& operator=(const ChatRepositoryFollower&) = delete;

    void follow(std::shared_ptr<ChatRepository> repository);
    const std::shared_ptr<ChatRepository>& repository() const { return m_repository; }

private:
    QObject* m_context;
    std::function<void()> m_onChange;
    std::shared_ptr<ChatRepository> m_repository;
    QMetaObject::Connection m_changed;
};

} // namespace ravolin
