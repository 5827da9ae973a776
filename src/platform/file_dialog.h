#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace ravolin {

// What an open dialog is asked for.
struct OpenFilesRequest {
    // Only image files are offered.
    bool imagesOnly = false;
    // Only contacts files (vCards) are offered.
    bool vCardsOnly = false;
    // Several files may be chosen.
    bool multiple = false;

    bool operator==(const OpenFilesRequest&) const = default;
};

// The system's open dialog: the local paths of the files the user chose, in order;
// empty when the dialog was cancelled. Entries without a local path are left out.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    virtual QCoro::Task<QStringList> openFiles(OpenFilesRequest request) = 0;
};

} // namespace ravolin
