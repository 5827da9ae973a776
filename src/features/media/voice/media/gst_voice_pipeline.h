#pragma once

#include "core/async/timer_factory.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

namespace ravolin {

// One running GStreamer pipeline of the voice recorder. Its bus is read on GStreamer's
// streaming threads and what it tells (the first sound at the sink, level readings, the
// end of the stream, errors) reaches the UI thread only through postToUi. Stopping
// joins GStreamer's threads, so it happens on the worker pool. UI thread only.
class GstVoicePipeline {
public:
    ~GstVoicePipeline();
    GstVoicePipeline(const GstVoicePipeline&) = delete;
    GstVoicePipeline& operator=(const GstVoicePipeline&) = delete;

    // Builds the pipeline of description on the worker pool, lets configure set its
    // elements there, and sets it playing; completes once its sink has the first sound.
    // Fails with VoiceRecorderError when it does not build, reports an error first or
    // gives no sound within limit (the pipeline is stopped then).
    static QCoro::Task<std::shared_ptr<GstVoicePipeline>> play(QString description,
                                                              std::function<void(GstElement* pipeline)> configure,
                                                              std::chrono::milliseconds limit,
                                                              std::shared_ptr<TimerFactory> timers);

    // Gets the peak of each reading of the element named "level", in dBFS, until the
    // pipeline is closed or goes.
    void setLevelListener(std::function<void(double decibels)> listener);
    void setLevelInterval(std::chrono::milliseconds interval);

    // Ends the stream at its sources and completes once the end has reached the sink,
    // every buffer before it written. Fails with VoiceRecorderError when the pipeline
    // fails or the end does not arrive within limit.
    QCoro::Task<> finish(std::chrono::milliseconds limit, std::shared_ptr<TimerFactory> timers);

    // Stops the pipeline; completes once its elements have stopped and closed their files.
    QCoro::Task<> close();

    // What the bus tells, kept for the UI thread.
    struct Relay;

private:
    GstVoicePipeline(GstElement* pipeline, std::shared_ptr<Relay> relay);

    // Ours; null once closed.
    GstElement* m_pipeline;
    std::shared_ptr<Relay> m_relay;
};

} // namespace ravolin
