#include "features/notifications/desktop_notifier.h"

#include "core/async/detach.h"
#include "core/l10n/app_localizations.h"
#include "features/calls/direct_call.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/ui/chat_texts.h"

namespace ravolin {

namespace {

using namespace Qt::StringLiterals;

// Each room has a message notification and a call notification of its own.
QString messageKey(qint64 roomId) {
    return u"message:"_s + QString::number(roomId);
}

QString callKey(qint64 roomId) {
    return u"call:"_s + QString::number(roomId);
}

QString callBody(const AppLocalizations& texts, CallKind kind) {
    if (kind == CallKind::video) {
        return isMongolian(texts) ? u"Видео дуудлага"_s : u"Video call"_s;
    }
    return isMongolian(texts) ? u"Дуут дуудлага"_s : u"Voice call"_s;
}

} // namespace

QString roomLocation(qint64 roomId) {
    return u"/home/chats/room?id="_s + QString::number(roomId);
}

DesktopNotifier::DesktopNotifier(Setup setup) : m_setup(std::move(setup)) {}

DesktopNotifier::~DesktopNotifier() {
    stop();
}

void DesktopNotifier::start() {
    detach(startSession(), u"desktop notifications not started"_s);
}

QCoro::Task<> DesktopNotifier::startSession() {
    // The service drops this callback when the session ends, which stop() does before
    // the notifier goes.
    co_await m_lifetime.guard(m_setup.notifications->initialize([this](const QString& payload) { onTap(payload); }));
    if (m_stopped) {
        co_return;
    }
    ChatRepository* repository = m_setup.repository.get();
    m_messages = connect(repository, &ChatRepository::incomingMessage, this, [this](const IncomingMessageEvent& event) {
        detach(onIncomingMessage(event), u"desktop notification not shown"_s);
    });
    m_callFrames = connect(repository, &ChatRepository::callFrame, this, [this](const QJsonObject& frame) {
        detach(onCallFrame(frame), u"desktop call notification not shown"_s);
    });
}

void DesktopNotifier::stop() {
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    disconnect(m_messages);
    disconnect(m_callFrames);
    m_setup.notifications->closeAll();
}

void DesktopNotifier::onTap(const QString& payload) {
    if (!payload.isEmpty()) {
        m_setup.navigate(payload);
    }
}

QCoro::Task<> DesktopNotifier::onIncomingMessage(IncomingMessageEvent event) {
    if (m_setup.inFront() && m_setup.repository->openRoomId() == event.roomId) {
        co_return;
    }
    // Queued behind the step that stored the message: the preview is of that message.
    const std::optional<ChatRoom> room = co_await m_lifetime.guard(m_setup.repository->roomById(event.roomId));
    if (!room || room->isMutedAt(m_setup.clock->now())) {
        co_return;
    }
    const AppLocalizations& texts = m_setup.texts();
    co_await m_lifetime.guard(m_setup.notifications->show(messageKey(room->id), chatRoomTitle(texts, *room),
                                                          lastMessagePreview(texts, *room, m_setup.myUserId),
                                                          roomLocation(room->id)));
}

QCoro::Task<> DesktopNotifier::onCallFrame(QJsonObject frame) {
    if (frame.value("type"_L1) != "call.ringing"_L1 || m_setup.inFront()) {
        co_return;
    }
    const QJsonValue value = frame.value("call"_L1);
    if (!value.isObject()) {
        co_return;
    }
    const DirectCall call = DirectCall::fromJson(value.toObject());
    // The caller's other devices hear the ring too, and a late frame may be of a call
    // that is no longer ringing.
    if (call.calleeId != m_setup.myUserId || call.state != CallState::ringing) {
        co_return;
    }
    const std::optional<ChatRoom> room = co_await m_lifetime.guard(m_setup.repository->roomById(call.roomId));
    if (!room) {
        co_return;
    }
    const AppLocalizations& texts = m_setup.texts();
    co_await m_lifetime.guard(m_setup.notifications->show(callKey(room->id), chatRoomTitle(texts, *room),
                                                          callBody(texts, call.kind), roomLocation(room->id)));
}

} // namespace ravolin
