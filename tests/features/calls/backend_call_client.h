#pragma once

#include "backend_clients.h"
#include "features/calls/call_controller.h"
#include "features/calls/group_call_controller.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "features/chat/data/chat_repository.h"
#include "media_pair.h"

#include <QTemporaryDir>
#include <memory>

namespace ravolin::test {

// A signed-in user of the test backend with the app's parts of a call, on real time: an
// API client, a chat repository connected over the chat socket, and the one-to-one and
// group call controllers on one stack with its own test tone, test cameras (source
// descriptions) and pipeline. The group call is held while the one-to-one call has media,
// as the app holds it.
class BackendCallClient {
public:
    BackendCallClient(testbackend::TestBackend& backend, const QString& email, int toneHz, QStringList cameras = {});
    // The same with the media settings given.
    BackendCallClient(testbackend::TestBackend& backend, const QString& email, CallMediaSettings media);
    ~BackendCallClient();

    // Connects the chat socket; false when it did not come online.
    bool connect();
    // Watches the played level of the call's media. The media's peer connection comes a
    // moment after the media on a slow machine, and after the process's DTLS key on its
    // first call: false when none came within the call's own connect timeout.
    [[nodiscard]] bool watchMedia();

    BackendClient client;
    std::shared_ptr<ChatRepository> repository;
    std::shared_ptr<GstWebRtcStack> stack;
    std::unique_ptr<CallController> controller;
    std::shared_ptr<GroupCallController> group;
    LevelMeter hears;

private:
    QTemporaryDir m_folder;
    QMetaObject::Connection m_held;
    std::shared_ptr<ChatStore> m_store;
};

} // namespace ravolin::test
