/*
 * Rethrows the captured exception to choose a message by its type: BlockedFileError gets its own
 * Mongolian or English sentence, and every other type goes to errorMessage.
 */
#include "features/media/open_file_error_text.h"

#include "core/l10n/error_texts.h"
#include "features/media/received_file_errors.h"

namespace ravolin {

std::optional<QString> openFileErrorText(const AppLocalizations& texts, const std::exception_ptr& error) {
    try {
        // error must hold an exception, since rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const BlockedFileError&) {
        return isMongolian(texts) ? QStringLiteral("Програм болон скриптийг нээхгүй") : QStringLiteral("Programs and scripts are not opened");
    } catch (...) {
        return errorMessage(texts, error);
    }
}

} // namespace ravolin
