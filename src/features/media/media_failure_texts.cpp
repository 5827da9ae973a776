/*
 * Registers the text for an unreadable photo, in Mongolian when isMongolian answers true for the
 * localizations and in English otherwise; the second part of the FailureText stays empty.
 */
#include "features/media/media_failure_texts.h"

#include "core/l10n/failure_texts.h"
#include "features/media/photo_unreadable.h"

namespace ravolin {

void addMediaFailureTexts(FailureTexts& texts) {
    texts.add<PhotoUnreadable>([](const AppLocalizations& localized, const PhotoUnreadable&) {
        return FailureText{isMongolian(localized) ? QStringLiteral("Энэ зургийг нээж чадсангүй. Өөр зураг сонгоно уу")
                                                  : QStringLiteral("Couldn't open this photo. Choose another one."),
                           std::nullopt};
    });
}

} // namespace ravolin
