#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace ravolin::test {

// Debian's chromium, headless, with fake audio and video devices, showing one page.
class ChromiumPeer {
public:
    ~ChromiumPeer();

    // False when chromium is not installed or does not start. extraArguments go before
    // the page.
    bool open(const QUrl& url, const QStringList& extraArguments = {});

private:
    QTemporaryDir m_profile;
    QProcess m_process;
};

} // namespace ravolin::test
