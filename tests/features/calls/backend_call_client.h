#pragma once

#include "backend_clients.h"
#include "features/calls/call_controller.h"
#include "features/chat/data/chat_repository.h"
#include "media_pair.h"

#include <QTemporaryDir>
#include <memory>

namespace ravolin::test {

// A signed-in user of the test backend with the app's parts of a call, on real time: an
// API client, a chat repository connected over the chat socket, and a call controller
// with its own test tone, test cameras (source descriptions) and pipelines.
class BackendCallClient {
public:
    BackendCallClient(testbackend::TestBackend& backend, const QString& email, int toneHz, QStringList cameras = {});
    ~BackendCallClient();

    // Connects the chat socket; false when it did not come online.
    bool connect();
    // Watches the played level of the call's media. The media's peer connection comes a
    // moment after the media on a slow machine: false when none came within seconds.
    [[nodiscard]] bool watchMedia();

    BackendClient client;
    std::shared_ptr<ChatRepository> repository;
    std::unique_ptr<CallController> controller;
    LevelMeter hears;

private:
    QTemporaryDir m_folder;
    std::shared_ptr<ChatStore> m_store;
};

} // namespace ravolin::test
