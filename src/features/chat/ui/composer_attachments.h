#pragma once

#include "core/async/lifetime.h"
#include "features/chat/ui/device_capabilities.h"
#include "features/media/chat_media_preparer.h"
#include "features/media/media_pickers.h"
#include "features/media/outbox_holds.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace ravolin {

// The composer's attachments: the prepared ones in order and how many are still being
// prepared; the attachment sheet, picking, preparing and removing. Their files are held
// from the outbox sweep while they wait in the strip. Owned by the room screen; a
// preparation whose screen closed is dropped.
class ComposerAttachments final : public QObject {
    Q_OBJECT
public:
    // The most attachments of one message.
    static constexpr int kMaxAttachments = 10;

    ComposerAttachments(QWidget* screen, std::shared_ptr<ChatMediaPicker> picker, std::shared_ptr<ChatMediaPreparer> preparer,
                        DeviceCapabilities capabilities, std::shared_ptr<OutboxHolds> holds = nullptr);

    const QList<PreparedAttachment>& attachments() const { return m_attachments; }
    int preparingCount() const { return m_preparing; }
    // No file among them, fewer than ten, nothing being prepared.
    bool canAddMoreAttachments() const;
    // Nothing attached and nothing being prepared.
    bool fileAllowed() const;

    // The composer's Attach action: the sheet, then the pick the user chose.
    QCoro::Task<> openAttachmentSheet();
    // choice: "gallery", "photo", "video" or "file".
    QCoro::Task<> pickAttachments(QString choice);
    QCoro::Task<> prepareAttachments(QList<PickedMedia> items);
    // Takes the attachment at index away and deletes its files.
    void removeAttachment(int index);
    // Hands the attachments to a send (which holds their files itself until they are stored)
    // and empties the list; restore puts them back after a failed send unless others were
    // picked meanwhile (their files are deleted then).
    QList<PreparedAttachment> takeAll();
    void restore(QList<PreparedAttachment> attachments);

signals:
    void changed();

private:
    void setPreparing(int count);
    void setAttachments(QList<PreparedAttachment> attachments);

    QPointer<QWidget> m_screen;
    std::shared_ptr<ChatMediaPicker> m_picker;
    std::shared_ptr<ChatMediaPreparer> m_preparer;
    DeviceCapabilities m_capabilities;
    std::shared_ptr<OutboxHolds> m_holds;
    QList<PreparedAttachment> m_attachments;
    // The files of m_attachments.
    OutboxHold m_hold;
    int m_preparing = 0;
    Lifetime m_lifetime;
};

// The text of an attachment that cannot be sent.
QString attachmentProblemText(const QWidget* context, AttachmentProblem problem);

} // namespace ravolin
