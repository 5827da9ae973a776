#pragma once

#include "features/calls/call_enums.h"
#include "platform/webrtc.h"

#include <QCoroTask>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// The forms in which descriptions and candidates travel in call signals, and what both
// kinds of call make of the peer connection's states and of closing.

// {"type", "sdp"}
QJsonObject descriptionMap(const RtcSessionDescription& description);
// "type" and "sdp" each a text; anything else reads as empty.
RtcSessionDescription descriptionOf(const QJsonObject& map);
// {"candidate", "sdpMid" (text or null), "sdpMLineIndex" (integer or null)}
QJsonObject candidateMap(const RtcIceCandidate& candidate);
RtcIceCandidate candidateOf(const QJsonObject& map);

// Connected and completed are connected, new and checking connecting; a closed
// connection tells nothing.
std::optional<CallLink> callLinkOf(RtcIceConnectionState state);

// Runs one step of a close; its failure is logged as failureLine and the close goes on.
QCoro::Task<> closeStep(QString failureLine, std::function<QCoro::Task<>()> step);
// Stops every track of stream, then disposes it; each failure is logged under area
// ("call: track not closed (...)") and the next step runs.
QCoro::Task<> releaseStream(std::shared_ptr<RtcMediaStream> stream, QString area);
// Takes renderer's source away; a failure is logged under area.
QCoro::Task<> clearRenderer(RtcVideoRenderer& renderer, QString area);

} // namespace ravolin
