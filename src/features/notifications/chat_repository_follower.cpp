#include "features/notifications/chat_repository_follower.h"

#include "features/chat/data/chat_repository.h"

namespace ravolin {

ChatRepositoryFollower::ChatRepositoryFollower(QObject* context, std::function<void()> onChange)
    : m_context(context), m_onChange(std::move(onChange)) {}

ChatRepositoryFollower::~ChatRepositoryFollower() {
    QObject::disconnect(m_changed);
}

void ChatRepositoryFollower::follow(std::shared_ptr<ChatRepository> repository) {
    if (repository && repository->isDisposed()) {
        repository.reset();
    }
    if (repository == m_repository) {
        return;
    }
    QObject::disconnect(m_changed);
    m_repository = std::move(repository);
    if (m_repository) {
        m_changed = QObject::connect(m_repository.get(), &ChatRepository::changed, m_context, [this] { m_onChange(); });
    }
}

} // namespace ravolin
