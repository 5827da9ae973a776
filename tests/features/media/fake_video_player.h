/*
 * Replaces real video playback in tests with players whose outcome the test decides. The test and
 * the factory share one FakePlayerLog: the test fills in the opening links, hands the factory to
 * the code that needs players, and afterwards reads which links were created and released.
 * Playing, pausing and failing only set fields and emit changed, so no time passes and the
 * position stays at 0.
 */
#pragma once

#include "features/media/video_player.h"

#include <QSet>
#include <QWidget>
#include <memory>

namespace ravolin::test {

// What the fake players of one test did: the links they were made for, which of them
// were released, and which links open.
struct FakePlayerLog {
    QSet<QString> opening;
    QSize videoSize{1280, 720};
    QStringList created;
    QStringList released;
};

// A player that opens when its link is one of the log's opening links.
class FakeVideoPlayer final : public VideoPlayer {
public:
    FakeVideoPlayer(QUrl url, std::shared_ptr<FakePlayerLog> log) : m_url(std::move(url)), m_log(std::move(log)) {
        m_log->created << m_url.toString();
    }
    ~FakeVideoPlayer() override {
        m_log->released << m_url.toString();
        // The QPointer turns null once a parent widget has destroyed the view, so this delete then
        // does nothing.
        delete m_view;
    }

    QCoro::Task<> initialize() override {
        // Links are compared as QUrl::toString() writes them. The throw reaches whoever awaits the
        // task; m_initialized stays false and changed is not emitted.
        if (!m_log->opening.contains(m_url.toString())) {
            throw VideoUnplayable(QStringLiteral("video not opened"));
        }
        m_initialized = true;
        emit changed();
        co_return;
    }
    bool isInitialized() const override { return m_initialized; }
    bool isPlaying() const override { return m_playing; }
    QString errorDescription() const override { return m_error; }
    QSize videoSize() const override { return m_log->videoSize; }
    qint64 positionMs() const override { return 0; }
    qint64 durationMs() const override { return 10'000; }
    void play() override {
        m_playing = true;
        emit changed();
    }
    void pause() override {
        m_playing = false;
        emit changed();
    }
    void seek(qint64) override {}
    QWidget* pictureView(QWidget* parent) override {
        if (!m_view) {
            m_view = new QWidget(parent);
            m_view->setObjectName(QStringLiteral("videoPicture"));
        }
        return m_view;
    }
    // Leaves m_initialized and m_playing as they were: only the error text changes.
    void failLater(const QString& error) {
        m_error = error;
        emit changed();
    }

private:
    QUrl m_url;
    std::shared_ptr<FakePlayerLog> m_log;
    bool m_initialized = false;
    bool m_playing = false;
    QString m_error;
    QPointer<QWidget> m_view;
};

inline VideoPlayerFactory fakePlayers(std::shared_ptr<FakePlayerLog> log) {
    return [log](const QUrl& url) { return std::make_unique<FakeVideoPlayer>(url, log); };
}

} // namespace ravolin::test
