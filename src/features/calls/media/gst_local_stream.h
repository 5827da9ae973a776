#pragma once

#include "core/async/lifetime.h"
#include "core/async/serial_queue.h"
#include "features/calls/media/gst_camera.h"
#include "platform/webrtc.h"

#include <gst/gst.h>

#include <memory>

namespace ravolin {

class GstFrameFeed;

// A track of ours or of the remote side; a video track brings its frames to the UI
// thread through its feed.
class GstTrack : public RtcMediaTrack {
public:
    GstTrack(QString kind, std::unique_ptr<GstFrameFeed> frames);
    ~GstTrack() override;

    QString kind() const override { return m_kind; }
    // Null for audio.
    GstFrameFeed* frames() const { return m_frames.get(); }

private:
    QString m_kind;
    std::unique_ptr<GstFrameFeed> m_frames;
};

// A local track: a bin from the device to RTP packets, with one ghost source pad. It
// waits unlinked until a peer connection takes it. The microphone's packets pass a
// valve, the mute. The camera's frames (the element "camera" makes them) pass a video
// balance that turns them black while the track is disabled, as a W3C track sends
// black, then go both to the encoder and, as they are, to the feed.
class GstLocalTrack final : public GstTrack {
public:
    // Takes a reference to bin. A video track has its appsink "frames" and the cameras it
    // can switch between, the one in use first.
    GstLocalTrack(QString kind, GstElement* bin, QList<GstCamera> cameras = {});
    ~GstLocalTrack() override;

    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }
    QCoro::Task<> stop() override;

    // Moves to the next camera of the list, after the last to the first; nothing with
    // one camera. Switches follow one another in order. The next camera opens before the
    // one in use closes: when it does not open (RtcError), the track keeps the one it has.
    QCoro::Task<> switchCamera();

    GstElement* bin() const { return m_bin; }
    // The echo canceller of an audio track reads what is played through the probe of
    // this name; set before the track starts.
    void setEchoProbe(const QString& probeName);

private:
    QCoro::Task<> switchToNextCamera();

    GstElement* m_bin;
    bool m_enabled = true;
    QList<GstCamera> m_cameras;
    qsizetype m_camera = 0;
    // One switch at a time, each from the camera the one before left.
    SerialQueue m_switches;
    Lifetime m_lifetime;
};

class GstLocalStream final : public RtcMediaStream {
public:
    GstLocalStream(std::shared_ptr<GstLocalTrack> audio, std::shared_ptr<GstLocalTrack> video);

    QList<std::shared_ptr<RtcMediaTrack>> audioTracks() const override;
    QList<std::shared_ptr<RtcMediaTrack>> videoTracks() const override;
    QCoro::Task<> switchCamera() override;
    QCoro::Task<> dispose() override;

private:
    std::shared_ptr<GstLocalTrack> m_audio;
    std::shared_ptr<GstLocalTrack> m_video;
};

// A track of the remote side: its audio leaves through the playback chain, its video
// through its feed.
class GstRemoteTrack final : public GstTrack {
public:
    using GstTrack::GstTrack;
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() const override { return m_enabled; }
    QCoro::Task<> stop() override { co_return; }

private:
    bool m_enabled = true;
};

class GstRemoteStream final : public RtcMediaStream {
public:
    void add(std::shared_ptr<RtcMediaTrack> track) { m_tracks << std::move(track); }
    QList<std::shared_ptr<RtcMediaTrack>> audioTracks() const override { return ofKind(QStringLiteral("audio")); }
    QList<std::shared_ptr<RtcMediaTrack>> videoTracks() const override { return ofKind(QStringLiteral("video")); }
    QCoro::Task<> switchCamera() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }

private:
    QList<std::shared_ptr<RtcMediaTrack>> ofKind(const QString& kind) const;

    QList<std::shared_ptr<RtcMediaTrack>> m_tracks;
};

} // namespace ravolin
