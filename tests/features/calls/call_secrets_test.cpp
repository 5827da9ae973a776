// The TURN credential stays out of log lines, text forms and GStreamer's debug output.
#include "core/async/run_task.h"
#include "features/calls/call_media_session.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "features/media/media/gstreamer_runtime.h"
#include "media_pair.h"
#include "support/log_capture.h"

#include <QFile>
#include <QTemporaryFile>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Unusual enough not to turn up in other output by chance, so finding it means that it leaked.
const QString kCredential = u"S3cret-Turn-Credential"_s;

// What this process writes on its standard error while it lives.
class StderrCapture {
public:
    // The capture works on the file descriptor, so it also catches what C libraries write. The
    // flush sends older buffered text to the old target first, and m_saved keeps that target for
    // later.
    StderrCapture() {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    // Reading ends the capture, and later output goes to the real standard error again. A second
    // file object reads from the beginning.
    QString text() {
        restore();
        QFile read(m_file.fileName());
        read.open(QIODevice::ReadOnly);
        return QString::fromUtf8(read.readAll());
    }

private:
    // The flush comes first so that text still in the buffer lands in the file. Setting m_saved to
    // -1 makes a second call do nothing, as when text() is followed by the destructor.
    void restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

TEST(CallSecretsTest, TheTurnCredentialReachesNoLogAndNoDebugOutput) {
    ensureGStreamer();
    LogCapture log;
    // Both a server webrtcbin takes and one it refuses, with its debug output on.
    const IceConfig ice{{u"turn:127.0.0.1:3478?transport=udp"_s, u"turn:127.0.0.1:notaport"_s}, u"ravolin"_s, kCredential, true};
    // FALSE adds this threshold to those already set, while the TRUE further down resets them, so
    // later tests in the process run without the extra output.
    gst_debug_set_threshold_from_string("webrtc*:7", FALSE);
    StderrCapture output;
    {
        // The inner block destroys the connection and the stack before the output is read, so
        // messages from their shutdown are captured too.
        GstWebRtcStack stack(testToneSettings(440));
        const auto connection = runTask(stack.createPeerConnection(rtcConfigurationOf(ice)));
        runTask(connection->close());
    }
    const QString written = output.text();
    gst_debug_set_threshold_from_string("*:0", TRUE);

    // This guards the next check: with no debug output at all, the search for the credential would
    // pass without proving anything.
    EXPECT_TRUE(written.contains(u"turn://<hidden>@127.0.0.1:3478"_s)) << "the debug output ran";
    EXPECT_FALSE(written.contains(kCredential)) << written.toStdString();
    EXPECT_TRUE(log.contains(u"call: turn server not taken"_s));
    EXPECT_FALSE(log.joined().contains(kCredential));
    EXPECT_FALSE(ice.toString().contains(kCredential));
    EXPECT_FALSE(rtcConfigurationOf(ice).iceServers.isEmpty());
}

} // namespace
} // namespace ravolin::test
