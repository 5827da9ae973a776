#include "features/calls/media/call_media_library.h"

#include "core/async/worker_pool.h"
#include "core/util/media_library.h"
#include "features/calls/media/call_media_entry.h"

// Resolved only where the call media is linked into the program; null in the app
// library, which opens libRavolinCallMedia.so instead.
#pragma weak ravolin_call_media_create_stack

namespace ravolin {

namespace {

using CreateStack = void (*)(std::shared_ptr<WebRtcStack>*);

// The entry of the media library, or the one linked into the program. Safe on any thread.
CreateStack callMediaEntry() {
    if (ravolin_call_media_create_stack) {
        return ravolin_call_media_create_stack;
    }
    const auto entry = reinterpret_cast<CreateStack>(mediaLibraryEntry("ravolin_call_media_create_stack"));
    if (!entry) {
        throw RtcError("NotSupportedError: the call media library could not be loaded");
    }
    return entry;
}

std::shared_ptr<WebRtcStack> createStack(CreateStack entry) {
    std::shared_ptr<WebRtcStack> stack;
    entry(&stack);
    return stack;
}

} // namespace

QCoro::Task<std::shared_ptr<WebRtcStack>> LazyWebRtcStack::stack() {
    if (!m_stack) {
        // Mapping GStreamer and its plug-in libraries takes a while: not on the UI thread.
        const CreateStack entry = co_await runOnWorker([] { return callMediaEntry(); });
        if (!m_stack) {
            m_stack = createStack(entry);
        }
    }
    co_return std::shared_ptr<WebRtcStack>(m_stack);
}

QCoro::Task<std::shared_ptr<RtcMediaStream>> LazyWebRtcStack::getUserMedia(RtcMediaConstraints constraints) {
    const std::shared_ptr<WebRtcStack> loaded = co_await stack();
    co_return co_await loaded->getUserMedia(std::move(constraints));
}

QCoro::Task<std::shared_ptr<RtcPeerConnection>> LazyWebRtcStack::createPeerConnection(RtcConfiguration configuration) {
    const std::shared_ptr<WebRtcStack> loaded = co_await stack();
    co_return co_await loaded->createPeerConnection(std::move(configuration));
}

std::unique_ptr<RtcVideoRenderer> LazyWebRtcStack::createRenderer() {
    // Renderers are made after the devices opened, when the stack is there already.
    if (!m_stack) {
        m_stack = createStack(callMediaEntry());
    }
    return m_stack->createRenderer();
}

QCoro::Task<> LazyWebRtcStack::setSpeakerphone(bool enable) {
    const std::shared_ptr<WebRtcStack> loaded = co_await stack();
    co_await loaded->setSpeakerphone(enable);
}

std::shared_ptr<WebRtcStack> createDesktopWebRtcStack() {
    return std::make_shared<LazyWebRtcStack>();
}

} // namespace ravolin
