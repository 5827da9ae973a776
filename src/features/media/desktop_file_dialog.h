#pragma once

#include "core/state/provider.h"
#include "platform/file_dialog.h"

#include <memory>

class QFileDialog;

namespace ravolin {

// The open dialog of the desktop: Qt's file dialog, which hands itself to the desktop
// portal where one runs and is Qt's own dialog elsewhere. It is opened window-modal
// above the active window and never blocks the event loop.
class QtFileDialog final : public FileDialog {
public:
    QCoro::Task<QStringList> openFiles(OpenFilesRequest request) override;
};

// Sets dialog up for request: an open dialog of existing files (one or several),
// restricted to images or to contacts files when asked, starting in the pictures folder
// for images and the home folder otherwise.
void configureOpenDialog(QFileDialog& dialog, const OpenFilesRequest& request);

inline const Provider<std::shared_ptr<FileDialog>> fileDialogProvider{
    [](Ref&) -> std::shared_ptr<FileDialog> { return std::make_shared<QtFileDialog>(); }, "fileDialogProvider"};

} // namespace ravolin
