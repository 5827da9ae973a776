/*
 * Turns session descriptions and ICE candidates into JSON and back, maps connection states to call
 * links, and closes media objects step by step. Reading is lenient: a field of the wrong kind
 * becomes empty or none instead of an error. The closing helpers all go through closeStep, so one
 * failing step doesn't keep the later ones from running.
 */
#include "features/calls/rtc_forms.h"

#include "core/util/log.h"

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> optionalText(const QJsonValue& value) {
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

QJsonObject descriptionMap(const RtcSessionDescription& description) {
    return QJsonObject{{u"type"_s, description.type}, {u"sdp"_s, description.sdp}};
}

RtcSessionDescription descriptionOf(const QJsonObject& map) {
    return RtcSessionDescription{optionalText(map.value("type"_L1)).value_or(QString()),
                                 optionalText(map.value("sdp"_L1)).value_or(QString())};
}

QJsonObject candidateMap(const RtcIceCandidate& candidate) {
    return QJsonObject{{u"candidate"_s, candidate.candidate},
                       {u"sdpMid"_s, candidate.sdpMid ? QJsonValue(*candidate.sdpMid) : QJsonValue(QJsonValue::Null)},
                       {u"sdpMLineIndex"_s,
                        candidate.sdpMLineIndex ? QJsonValue(*candidate.sdpMLineIndex) : QJsonValue(QJsonValue::Null)}};
}

// An index that is a text, null or absent gives none, so index 0 stays distinct from no index. A
// fraction is cut off: 1.0 and 1.7 both give 1.
RtcIceCandidate candidateOf(const QJsonObject& map) {
    const QJsonValue index = map.value("sdpMLineIndex"_L1);
    return RtcIceCandidate{optionalText(map.value("candidate"_L1)).value_or(QString()), optionalText(map.value("sdpMid"_L1)),
                           index.isDouble() ? std::optional<int>(int(index.toDouble())) : std::nullopt};
}

std::optional<CallLink> callLinkOf(RtcIceConnectionState state) {
    switch (state) {
    case RtcIceConnectionState::connected:
    case RtcIceConnectionState::completed: return CallLink::connected;
    case RtcIceConnectionState::disconnected: return CallLink::disconnected;
    case RtcIceConnectionState::failed: return CallLink::failed;
    case RtcIceConnectionState::newState:
    case RtcIceConnectionState::checking: return CallLink::connecting;
    case RtcIceConnectionState::closed: break;
    }
    return std::nullopt;
}

// Both parameters are taken by value, so the coroutine's frame owns them: the closure and what it
// captured stay alive until the awaited step has ended.
QCoro::Task<> closeStep(QString failureLine, std::function<QCoro::Task<>()> step) {
    try {
        co_await step();
    } catch (...) {
        logFailure(failureLine, std::current_exception());
    }
}

QCoro::Task<> releaseStream(std::shared_ptr<RtcMediaStream> stream, QString area) {
    // Tracks stop one at a time, audio before video, and the stream is disposed only after the
    // last of them.
    for (const auto& track : stream->audioTracks() + stream->videoTracks()) {
        co_await closeStep(area + u"track not closed"_s, [track] { return track->stop(); });
    }
    co_await closeStep(area + u"stream not closed"_s, [stream] { return stream->dispose(); });
}

QCoro::Task<> clearRenderer(RtcVideoRenderer& renderer, QString area) {
    // The renderer is held by reference, so it must outlive the returned task.
    co_await closeStep(area + u"renderer not closed"_s, [&renderer]() -> QCoro::Task<> {
        renderer.setSource(nullptr);
        co_return;
    });
}

} // namespace ravolin
