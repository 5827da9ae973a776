/*
 * Shows the desktop's open dialog and answers the chosen local paths. configureOpenDialog applies
 * the request's filters and start folder; openFiles then shows the dialog without blocking and
 * waits on a Completer, which the dialog's signals fulfil.
 */
#include "features/media/desktop_file_dialog.h"

#include "core/async/completer.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

namespace ravolin {

using namespace Qt::StringLiterals;

void configureOpenDialog(QFileDialog& dialog, const OpenFilesRequest& request) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setWindowModality(Qt::WindowModal);
    if (request.imagesOnly) {
        dialog.setMimeTypeFilters({u"image/jpeg"_s, u"image/png"_s, u"image/gif"_s, u"image/webp"_s, u"image/heic"_s, u"image/bmp"_s});
        // Must follow setMimeTypeFilters, which sets name filters of its own and would replace
        // this single entry.
        dialog.setNameFilters({u"Images (*.jpg *.jpeg *.png *.gif *.webp *.heic *.bmp)"_s});
    }
    if (request.vCardsOnly) {
        dialog.setNameFilters({u"Contacts (*.vcf *.vcard)"_s});
    }
    const auto location = request.imagesOnly ? QStandardPaths::PicturesLocation : QStandardPaths::HomeLocation;
    const QString start = QStandardPaths::writableLocation(location);
    // writableLocation is empty when the folder cannot be determined; the dialog then keeps its
    // own start folder.
    if (!start.isEmpty()) {
        dialog.setDirectory(start);
    }
}

QCoro::Task<QStringList> QtFileDialog::openFiles(OpenFilesRequest request) {
    // The dialog is owned by the window it belongs to and deletes itself once closed.
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    configureOpenDialog(*dialog, request);
    Completer<QStringList> chosen;
    // Cancelling gives an empty list, and so does accepting only URLs that are not local files,
    // since those are skipped.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
        QStringList paths;
        if (result == QDialog::Accepted) {
            for (const QUrl& url : dialog->selectedUrls()) {
                if (url.isLocalFile()) {
                    paths << url.toLocalFile();
                }
            }
        }
        chosen.complete(paths);
    });
    // A dialog taken away with its window ends the wait with nothing chosen.
    QObject::connect(dialog, &QObject::destroyed, [chosen] { chosen.complete(QStringList()); });
    // open returns at once, unlike exec, so no nested event loop runs; both signals are connected
    // beforehand.
    dialog->open();
    co_return co_await chosen.future();
}

} // namespace ravolin
