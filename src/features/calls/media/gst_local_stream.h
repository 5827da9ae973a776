#pragma once

#include "platform/webrtc.h"

#include <gst/gst.h>

namespace ravolin {

// A local track: a bin from the device through a valve (the mute) to RTP packets, with
// one ghost source pad. It waits unlinked until a peer connection takes it.
class GstLocalTrack final : public RtcMediaTrack {
public:
    // Takes a reference to bin.
    GstLocalTrack(QString kind, GstElement* bin);
    ~GstLocalTrack() override;

    QString kind() const override { return m_kind; }
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }
    QCoro::Task<> stop() override;

    GstElement* bin() const { return m_bin; }
    // The echo canceller of an audio track reads what is played through the probe of
    // this name; set before the track starts.
    void setEchoProbe(const QString& probeName);

private:
    QString m_kind;
    GstElement* m_bin;
    bool m_enabled = true;
};

class GstLocalStream final : public RtcMediaStream {
public:
    GstLocalStream(std::shared_ptr<GstLocalTrack> audio, std::shared_ptr<GstLocalTrack> video);

    QList<std::shared_ptr<RtcMediaTrack>> audioTracks() const override;
    QList<std::shared_ptr<RtcMediaTrack>> videoTracks() const override;
    // The desktop has one camera at most: there is nothing to switch to.
    QCoro::Task<> switchCamera() override { co_return; }
    QCoro::Task<> dispose() override;

private:
    std::shared_ptr<GstLocalTrack> m_audio;
    std::shared_ptr<GstLocalTrack> m_video;
};

// A track of the remote side: its media leaves through the playback chain.
class GstRemoteTrack final : public RtcMediaTrack {
public:
    explicit GstRemoteTrack(QString kind) : m_kind(std::move(kind)) {}
    QString kind() const override { return m_kind; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() const override { return m_enabled; }
    QCoro::Task<> stop() override { co_return; }

private:
    QString m_kind;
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
