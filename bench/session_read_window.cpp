// The start-up benchmark's floor: the bare window that also asks what any session restore
// must ask before it can choose a page. It reads the stored refresh token from the keychain
// (the app's service and key) at once and, when one is there, posts it to the backend's
// refresh address (API_BASE_URL), as the app's restore does. Its real screen is the
// moment both its first frame is painted and the session's answer is in (no token, or the
// refresh's answer or failure). The app's start cannot come in under this program's: what
// lies between the two is the app's own work.
#include <QApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <qt6keychain/keychain.h>
#include <utility>

namespace {

long long monotonicNs() {
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Prints the first frame when it is painted and the real screen once the session's answer
// is in too, then quits.
class Moments {
public:
    void painted() {
        if (std::exchange(m_painted, true)) {
            return;
        }
        std::printf("first-frame %lld\n", monotonicNs());
        finishIfDone();
    }
    void answered() {
        m_answered = true;
        finishIfDone();
    }

private:
    void finishIfDone() {
        if (m_painted && m_answered) {
            std::printf("first-screen %lld\n", monotonicNs());
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    }

    bool m_painted = false;
    bool m_answered = false;
};

class ReportingWindow final : public QWidget {
public:
    explicit ReportingWindow(Moments& moments) : m_moments(moments) {}

protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint) {
            m_moments.painted();
        }
        return handled;
    }

private:
    Moments& m_moments;
};

void refresh(const QString& token, Moments& moments) {
    // Made only when a token asks for it: a start without a session needs no network.
    auto* network = new QNetworkAccessManager(qApp);
    QNetworkRequest request(QUrl(qEnvironmentVariable("API_BASE_URL") + QStringLiteral("/v1/auth/refresh")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("refreshToken"), token}};
    QNetworkReply* reply = network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &moments] {
        reply->deleteLater();
        moments.answered();
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Moments moments;
    auto* read = new QKeychain::ReadPasswordJob(QStringLiteral("Ravolin"), &application);
    read->setInsecureFallback(false);
    read->setKey(QStringLiteral("refresh_token"));
    QObject::connect(read, &QKeychain::Job::finished, &application, [read, &moments] {
        if (read->error() == QKeychain::NoError && qEnvironmentVariableIsSet("API_BASE_URL")) {
            refresh(read->textData(), moments);
        } else {
            moments.answered();
        }
    });
    read->start();
    ReportingWindow window(moments);
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1280, 800);
    window.show();
    return application.exec();
}
