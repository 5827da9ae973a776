/*
 * Keeps the composer's list of attachments from the choice sheet to the send. A choice opens a
 * picker, the picked items are prepared one after another, and each success joins the list. A send
 * then takes the list away and may give it back if it fails. The list, the count of running
 * preparations and the hold on the files have to move together, so the list and the count are
 * changed through one setter each.
 */
#include "features/chat/ui/composer_attachments.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/snack_bar_host.h"
#include "core/util/log.h"
#include "features/media/temporary_files.h"

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

QStringList localPathsOf(const PreparedAttachment& attachment) {
    QStringList paths{attachment.path};
    if (attachment.thumbPath) {
        paths << *attachment.thumbPath;
    }
    return paths;
}

QStringList localPathsOf(const QList<PreparedAttachment>& attachments) {
    QStringList paths;
    for (const PreparedAttachment& attachment : attachments) {
        paths << localPathsOf(attachment);
    }
    return paths;
}

} // namespace

// The limits are written out in these sentences, so a change to a limit has to be repeated here in
// both languages.
QString attachmentProblemText(const QWidget* context, AttachmentProblem problem) {
    switch (problem) {
    case AttachmentProblem::videoTooLong:
        return localizedText(context, u"The video is longer than 3 minutes"_s, u"Видео 3 минутаас урт байна"_s);
    case AttachmentProblem::videoTooBig:
        return localizedText(context, u"The video is over 50 MB"_s, u"Видео 50 MB-аас том байна"_s);
    case AttachmentProblem::videoNotSendable:
        return localizedText(context, u"This video can't be sent"_s, u"Энэ видеог илгээх боломжгүй"_s);
    case AttachmentProblem::fileTooBig:
        return localizedText(context, u"The file is over 25 MB"_s, u"Файл 25 MB-аас том байна"_s);
    case AttachmentProblem::fileNotAllowed:
        return localizedText(context, u"Programs, scripts and web pages can't be sent"_s, u"Программ, скрипт, вэб хуудас илгээх боломжгүй"_s);
    case AttachmentProblem::unreadable:
        // There is no default case, so a compiler that warns about unhandled enum values points
        // out a new problem. The text below also catches such a value.
        break;
    }
    return localizedText(context, u"This file can't be read"_s, u"Энэ файлыг уншиж чадсангүй"_s);
}

// m_hold is built from the member m_holds, as the parameter has been moved from by then. This
// relies on m_holds being declared before m_hold in the class.
ComposerAttachments::ComposerAttachments(QWidget* screen, std::shared_ptr<ChatMediaPicker> picker, std::shared_ptr<ChatMediaPreparer> preparer,
                                         DeviceCapabilities capabilities, std::shared_ptr<OutboxHolds> holds)
    : QObject(screen),
      m_screen(screen),
      m_picker(std::move(picker)),
      m_preparer(std::move(preparer)),
      m_capabilities(capabilities),
      m_holds(std::move(holds)),
      m_hold(m_holds) {}

bool ComposerAttachments::canAddMoreAttachments() const {
    const bool hasFile = std::any_of(m_attachments.begin(), m_attachments.end(), [](const PreparedAttachment& a) { return isFileAttachment(a); });
    // Nine ready photos leave room for one more, but with a preparation still running the answer
    // is no until it ends.
    return !hasFile && m_attachments.size() < kMaxAttachments && m_preparing == 0;
}

bool ComposerAttachments::fileAllowed() const {
    return m_attachments.isEmpty() && m_preparing == 0;
}

QCoro::Task<> ComposerAttachments::openAttachmentSheet() {
    // This is taken before the sheet opens and not updated while it is open; pickAttachments
    // counts the free places again.
    const bool more = canAddMoreAttachments();
    QList<SheetEntry> entries{
        {u"attachGallery"_s, MediaIcon::photoLibrary, localizedText(m_screen, u"Photos and videos"_s, u"Зураг, видео"_s), u"gallery"_s, more}};
    if (m_capabilities.cameraPhoto) {
        entries << SheetEntry{u"attachPhoto"_s, MediaIcon::camera, localizedText(m_screen, u"Take a photo"_s, u"Зураг авах"_s), u"photo"_s, more};
        entries << SheetEntry{u"attachVideo"_s, MediaIcon::videoCamera, localizedText(m_screen, u"Record a video"_s, u"Видео бичих"_s),
                              u"video"_s, more};
    }
    entries << SheetEntry{u"attachFile"_s, MediaIcon::attachFile, localizedText(m_screen, u"File"_s, u"Файл"_s), u"file"_s, fileAllowed()};
    const std::optional<QString> choice = co_await m_lifetime.guard(showChoiceSheet(m_screen, entries));
    // No value means the sheet closed without a choice, and nothing happens.
    if (choice) {
        co_await m_lifetime.guard(pickAttachments(*choice));
    }
}

QCoro::Task<> ComposerAttachments::pickAttachments(QString choice) {
    // With 7 attached, 3 places are left. The cut further down raises a negative number to 0,
    // because QList::mid reads a length of -1 as "to the end" and would keep everything.
    const int room = kMaxAttachments - static_cast<int>(m_attachments.size());
    try {
        QList<PickedMedia> picked;
        if (choice == u"gallery"_s) {
            picked = co_await m_lifetime.guard(m_picker->pickGalleryMedia(room));
        } else if (choice == u"photo"_s || choice == u"video"_s) {
            const std::optional<PickedMedia> one =
                co_await m_lifetime.guard(choice == u"photo"_s ? m_picker->takePhoto() : m_picker->recordVideo());
            if (one) {
                picked << *one;
            }
        } else {
            const std::optional<PickedFile> file = co_await m_lifetime.guard(m_picker->pickFile());
            if (file) {
                picked << *file;
            }
        }
        // A picker that hands back more than it was asked for is cut to what fits.
        picked = picked.mid(0, choice == u"file"_s ? 1 : std::max(room, 0));
        // A cancelled picker leaves the list empty, and preparing an empty list does nothing.
        co_await m_lifetime.guard(prepareAttachments(picked));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // Failures of the preparation other than a refusal arrive here too, and get the same text
        // as a failed pick.
        logFailure(u"chat media not picked"_s, std::current_exception());
        showSnackText(m_screen, localizedText(m_screen, u"This file can't be read"_s, u"Энэ файлыг уншиж чадсангүй"_s));
    }
}

QCoro::Task<> ComposerAttachments::prepareAttachments(QList<PickedMedia> items) {
    // Items are prepared in the order picked. If the second of three is refused, the user is told
    // and the third still follows; another failure ends the loop, but those already prepared stay.
    for (const PickedMedia& item : items) {
        setPreparing(m_preparing + 1);
        try {
            const PreparedAttachment prepared = co_await m_lifetime.guard(m_preparer->prepare(item));
            // The list is read after the wait, so a removal or a send in the meantime is
            // respected. No signal goes out here; setPreparing below sends it once list and count
            // are both right.
            setAttachments(QList<PreparedAttachment>(m_attachments) << prepared);
        } catch (const LifetimeEnded&) {
            // The count is left alone, since the owner is closing and changed must not be emitted
            // any more.
            throw;
        } catch (const AttachmentRefused& refused) {
            showSnackText(m_screen, attachmentProblemText(m_screen, refused.problem()));
        } catch (...) {
            // Without this the count would stay above 0, and both canAddMoreAttachments and
            // fileAllowed would refuse from then on.
            setPreparing(m_preparing - 1);
            throw;
        }
        setPreparing(m_preparing - 1);
    }
}

void ComposerAttachments::setPreparing(int count) {
    m_preparing = count;
    emit changed();
}

// The hold is replaced along with the list, so it covers exactly the files listed. Callers emit
// changed themselves.
void ComposerAttachments::setAttachments(QList<PreparedAttachment> attachments) {
    m_attachments = std::move(attachments);
    m_hold.holdOnly(localPathsOf(m_attachments));
}

void ComposerAttachments::removeAttachment(int index) {
    if (index < 0 || index >= m_attachments.size()) {
        return;
    }
    // A copy is needed, because the list is replaced before the paths are used. The files leave
    // the list and the hold first and are deleted afterwards.
    const PreparedAttachment removed = m_attachments[index];
    QList<PreparedAttachment> kept = m_attachments;
    kept.removeAt(index);
    setAttachments(kept);
    emit changed();
    detach(deleteTemporaryFiles(localPathsOf(removed)), u"chat: attachment files not deleted"_s);
}

QList<PreparedAttachment> ComposerAttachments::takeAll() {
    QList<PreparedAttachment> taken = m_attachments;
    // This also releases the hold on the files but does not delete them. An item still being
    // prepared joins the emptied list later and is not part of this send.
    setAttachments({});
    emit changed();
    return taken;
}

void ComposerAttachments::restore(QList<PreparedAttachment> attachments) {
    if (attachments.isEmpty()) {
        return;
    }
    // The failed send comes back whole or not at all; the two lists are not merged, which could
    // exceed the limit or put a file beside photos.
    if (!m_attachments.isEmpty() || m_preparing > 0) {
        // What the user picked meanwhile stays; the files of the failed send are not used again.
        detach(deleteTemporaryFiles(localPathsOf(attachments)), u"chat: attachment files not deleted"_s);
        return;
    }
    setAttachments(std::move(attachments));
    emit changed();
}

} // namespace ravolin
