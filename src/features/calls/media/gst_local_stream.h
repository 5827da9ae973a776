#pragma once

#include "core/async/lifetime.h"
#include "core/async/serial_queue.h"
#include "features/calls/media/gst_call_pipeline.h"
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

// A local track: its device's chain in the stack's call pipeline, ending in a tee from
// which every connection that sends it takes a branch of its own. The microphone's chain
// has the echo canceller, which hears the pipeline's playback, the level of what it
// captures, the valve that mutes and the encoder; the camera's frames (the element "camera" makes
// them) pass a video balance that turns them black while the track is disabled, then
// go to the connections and, as they are, to the feed. Stopping the track closes its
// device.
class GstLocalTrack final : public GstTrack {
public:
    // Takes a reference to bin, whose devices are open already, and starts it in
    // pipeline. A video track's bin has its appsink "frames" and the cameras it can switch
    // between, the one in use first; an audio track's bin has its level named levelName.
    GstLocalTrack(QString kind, std::shared_ptr<GstCallPipeline> pipeline, GstElement* bin, QList<GstCamera> cameras = {},
                  QString levelName = {});
    ~GstLocalTrack() override;

    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }
    // Closes the device, after the device changes asked for before; nothing more leaves.
    QCoro::Task<> stop() override;
    bool isStopped() const { return m_stopped; }

    // Moves to the next camera of the list, after the last to the first; nothing with
    // one camera. Switches follow one another in order. The next camera opens before the
    // one in use closes: when it does not open (RtcError), the track keeps the one it has.
    QCoro::Task<> switchCamera();

    GstElement* bin() const { return m_bin; }
    GstElement* tee() const { return m_tee; }
    const std::shared_ptr<GstCallPipeline>& pipeline() const { return m_pipeline; }
    // A new source pad of the track's tee (a reference for the caller), for one
    // connection's branch; null once the track stopped.
    GstPad* requestSource();
    // What the microphone captures, as a W3C audioLevel; none for a camera.
    std::optional<double> captureLevel() const;

private:
    QCoro::Task<> switchToNextCamera();

    std::shared_ptr<GstCallPipeline> m_pipeline;
    GstElement* m_bin;
    GstElement* m_tee;
    bool m_enabled = true;
    bool m_stopped = false;
    QString m_levelName;
    // The echo probe the microphone's canceller hears; empty for a camera, or without one.
    QString m_echoProbe;
    std::shared_ptr<MeasuredLevel> m_captureLevel;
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

// A track of the remote side: its audio leaves through the playback mix, muted there
// while the track is disabled; its video through its feed.
class GstRemoteTrack final : public GstTrack {
public:
    // volume: the element that mutes an audio track (a reference is taken); null for video.
    GstRemoteTrack(QString kind, std::unique_ptr<GstFrameFeed> frames, GstElement* volume);
    ~GstRemoteTrack() override;
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }
    QCoro::Task<> stop() override { co_return; }

private:
    GstElement* m_volume;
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
