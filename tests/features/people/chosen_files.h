#pragma once

#include "core/async/completer.h"
#include "platform/file_dialog.h"

#include <QList>
#include <QStringList>

namespace ravolin::test {

// The open dialog of the desktop, answering with the files the test chose (none: the
// dialog was closed) and keeping what it was asked for.
class ChosenFiles final : public FileDialog {
public:
    QCoro::Task<QStringList> openFiles(OpenFilesRequest request) override {
        requests << request;
        if (held) {
            co_return co_await held->future();
        }
        co_return answers.isEmpty() ? QStringList() : answers.takeFirst();
    }

    QList<QStringList> answers;
    // When set, the dialog stays open until the test completes it.
    std::optional<Completer<QStringList>> held;
    QList<OpenFilesRequest> requests;
};

} // namespace ravolin::test
