#pragma once

#include "features/calls/call_media_session.h"
#include "features/calls/media/call_media_settings.h"
#include "features/calls/media/sdp_ice.h"

#include <QColor>
#include <QJsonObject>
#include <memory>
#include <optional>

namespace ravolin::test {

// A link's received level (0..1) above this is a test tone; below the other, silence.
constexpr double kToneLevel = 0.05;
constexpr double kSilenceLevel = 0.01;

// Call media settings that need no devices: a test tone of its own frequency for each
// side, played into a sink that keeps nothing, ICE on the loopback address only, and
// the cameras given (source descriptions).
CallMediaSettings testToneSettings(int frequencyHz, QStringList cameras = {});

// A live test camera showing one colour ("red", "green", "blue", "black").
QString testCamera(const QString& pattern);

// Whether the renderer's latest frame is of about that colour in its middle.
bool seesColour(const RtcVideoRenderer& renderer, QColor colour);

// The loudness of a session's played audio, as its connection reports it.
class LevelMeter {
public:
    // Listens to session's peer connection (a GStreamer one).
    void watch(CallMediaSession& session);
    double latest() const { return m_latest; }
    int reports() const { return m_reports; }

private:
    double m_latest = -1000;
    int m_reports = 0;
};

// Two sessions whose candidates reach each other directly, as the signalling would
// carry them.
struct MediaPair {
    std::shared_ptr<CallMediaSession> caller;
    std::shared_ptr<CallMediaSession> callee;
    std::optional<CallLink> callerLink;
    std::optional<CallLink> calleeLink;
    QList<CallLink> callerLinks;
    // The ICE credentials of the first offer and answer.
    std::optional<IceCredentials> firstOfferCredentials;
    std::optional<IceCredentials> firstAnswerCredentials;

    // Opens both sides' media and connects them (no offer yet). A side with cameras
    // opens video too.
    static std::unique_ptr<MediaPair> open(const IceConfig& ice, int callerTone = 440, int calleeTone = 660,
                                           QStringList callerCameras = {}, QStringList calleeCameras = {});
    // The caller offers, the callee answers.
    void negotiate(bool iceRestart = false);
    ~MediaPair();
};

// ICE servers of none: loopback candidates only.
IceConfig loopbackIce();

} // namespace ravolin::test
