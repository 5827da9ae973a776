/*
 * Runs what the user picks for a message as coroutines that open a sheet or dialog, wait for the
 * answer and then call the chat operations, the downloads, the gallery or the room screen's
 * callbacks. openMessageActions is the hub: it turns the applicable values into entries and passes
 * the chosen one on to the matching method. Awaits go through a lifetime guard, and LifetimeEnded
 * is rethrown wherever a catch-all would otherwise swallow it. Of the host callbacks, startReply
 * and pushFullScreen are called unchecked and must be set, while the others may be left empty.
 */
#include "features/chat/ui/message_actions.h"

#include "core/async/object_lifetime.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_error.h"
#include "core/theme/text_style.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "core/util/log.h"
#include "features/chat/ui/message_action_rules.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The side of a reader's avatar.
constexpr int kReaderAvatar = 43;

// The read-by sheet: the title, then the readers in the server's order or a line saying
// that nobody has read it yet.
QWidget* readBySheetView(QWidget* screen, const ChatRoom& room, const QList<MessageRead>& reads, const MessageActionsHost& host,
                         std::shared_ptr<CachedImageLoader> images) {
    // The view is built without a parent; showReadBy hands it to ModalSheet::open.
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 8, 24, 0);
    column->setSpacing(12);
    auto* title = new ThemedText(localizedText(screen, u"Read by"_s, u"Уншсан"_s), TextStyle(17, QFont::ExtraBold), PaletteRole::textPrimary, view);
    title->setObjectName(u"readByTitle"_s);
    column->addWidget(title);
    if (reads.isEmpty()) {
        auto* none = new ThemedText(localizedText(screen, u"Nobody has read it yet"_s, u"Одоогоор хэн ч уншаагүй"_s), TextStyle(14),
                                    PaletteRole::textSecondary, view);
        none->setObjectName(u"noReads"_s);
        column->addWidget(none);
        return view;
    }
    // Created without a parent because setWidget below gives it to the scroll area, which then
    // owns it.
    auto* list = new QWidget;
    list->setObjectName(u"readers"_s);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const MessageRead& read : reads) {
        auto* row = new QWidget(list);
        row->setObjectName(u"read-"_s + QString::number(read.userId));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        // Without a memberName callback the reader is shown by the bare user id.
        const QString name = host.memberName ? host.memberName(room, read.userId) : QString::number(read.userId);
        auto* avatar = new ProfileAvatar(images, read.userId, name, kReaderAvatar, row);
        // A reader whom the room does not list, or who has no avatar, gets no photo link, but the
        // row is still shown.
        if (const std::optional<RoomMember> member = room.memberByUserId(read.userId); member && member->avatar) {
            avatar->setPhotoLink(member->avatar->id, QUrl(member->avatar->url));
        }
        line->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ThemedText(name, TextStyle(15, QFont::DemiBold), PaletteRole::textPrimary, row));
        // The time line is left out when the read has no time or the host gave no way to format
        // it.
        if (read.readAt && host.formatTime) {
            texts->addWidget(new ThemedText(host.formatTime(*read.readAt), TextStyle(12), PaletteRole::textSecondary, row));
        }
        line->addLayout(texts, 1);
        rows->addWidget(row);
    }
    auto* scroll = new QScrollArea(view);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    // Must follow setWidget, which switches the widget's background filling on; set earlier, it
    // would be undone and the list would paint over the sheet's background.
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"background: transparent;"_s);
    // Room for up to six rows of 43 px plus the 8 px gap: 3 readers give 153 px, 10 readers give
    // 306 px and scroll.
    scroll->setMinimumHeight(std::min(static_cast<int>(reads.size()), 6) * (kReaderAvatar + 8));
    column->addWidget(scroll);
    return view;
}

} // namespace

// The parameters are taken by value because the coroutine suspends while the links are renewed and
// the caller's objects may be gone when it resumes.
QCoro::Task<> openChatMediaViewer(QWidget* context, ChatMessageOps ops, std::shared_ptr<CachedImageLoader> images,
                                  ChatVideoViewBuilder videoBuilder, std::function<void(QWidget*)> pushFullScreen, ChatMessage message,
                                  int index) {
    const ChatMessage fresh = co_await lifetimeOf(context).guard(ops.ensureFreshMediaLinks(message));
    const QList<ChatMedia> media = visualMediaOf(fresh);
    // Also keeps the clamp below valid: with no media its upper bound would be -1, under its lower
    // bound of 0.
    if (media.isEmpty()) {
        co_return;
    }
    // With 3 items, index 7 becomes 2 and index -1 becomes 0.
    const int start = std::clamp(index, 0, static_cast<int>(media.size()) - 1);
    // Given to the viewer to ask for new links later, so it holds its own copies of ops and
    // message. An empty optional means no renewed message came back, which is distinct from a
    // renewed message with an empty list.
    auto refresh = [ops, message]() -> QCoro::Task<std::optional<QList<ChatMedia>>> {
        const std::optional<ChatMessage> renewed = co_await ops.refreshMediaLinksThrottled(message);
        if (!renewed) {
            co_return std::nullopt;
        }
        co_return visualMediaOf(*renewed);
    };
    auto* viewer = new MediaViewerScreen(media, start, std::move(refresh), std::move(images), std::move(videoBuilder));
    pushFullScreen(viewer);
}

// The screen is the QObject parent, so this object is deleted with it at the latest.
MessageActions::MessageActions(QWidget* screen, Parts parts) : QObject(screen), m_screen(screen), m_parts(std::move(parts)) {}

// Room and message are copies, so the chosen action works on the message as it was when the sheet
// opened, even if the room has changed since.
QCoro::Task<> MessageActions::openMessageActions(ChatRoom room, ChatMessage message) {
    // The time is read once, so the 24-hour limit for deleting is judged when the sheet opens and
    // not again when the entry is chosen.
    const QDateTime now = m_parts.clock->now();
    const QStringList values = messageActionValues(room, message, m_parts.myId, Timestamp::fromDateTime(now));
    if (values.isEmpty()) {
        co_return;
    }
    const auto text = [this](const char16_t* en, const char16_t* mn) { return localizedText(m_screen, QString::fromUtf16(en), QString::fromUtf16(mn)); };
    QList<SheetEntry> entries;
    for (const QString& value : values) {
        if (value == u"reply"_s) {
            entries << SheetEntry{u"replyMessage"_s, MediaIcon::reply, text(u"Reply", u"Хариулах"), value};
        } else if (value == u"reads"_s) {
            entries << SheetEntry{u"readList"_s, MediaIcon::doneAll, text(u"Read by", u"Уншсан"), value};
        } else if (value == u"save"_s) {
            entries << SheetEntry{u"saveToGallery"_s, MediaIcon::download, text(u"Save to gallery", u"Галерейд хадгалах"), value};
        } else if (value == u"delete"_s) {
            entries << SheetEntry{u"deleteForEveryone"_s, MediaIcon::deleteBin, text(u"Delete for everyone", u"Бүгдээс устгах"), value,
                                  true, true};
        } else if (value == u"report"_s) {
            entries << SheetEntry{u"reportMessage"_s, MediaIcon::flag, text(u"Report", u"Гомдол гаргах"), value};
        }
    }
    const std::optional<QString> chosen = co_await m_lifetime.guard(showChoiceSheet(m_screen, entries));
    // No choice was made, so nothing is run.
    if (!chosen) {
        co_return;
    }
    if (*chosen == u"reply"_s) {
        m_parts.host.startReply(message);
    } else if (*chosen == u"reads"_s) {
        co_await m_lifetime.guard(showReadBy(room, message));
    } else if (*chosen == u"save"_s) {
        co_await m_lifetime.guard(saveMessageMediaToGallery(message));
    } else if (*chosen == u"delete"_s) {
        co_await m_lifetime.guard(confirmDeleteForEveryone(room, message));
    } else if (*chosen == u"report"_s && m_parts.host.report) {
        // The id is present whenever this entry is offered, since canReportMessage requires it;
        // value_or only spares an unchecked access.
        co_await m_lifetime.guard(m_parts.host.report(room, message.id.value_or(QString()), message.senderId));
    }
}

// Loads the readers first and opens the sheet only once they are there; a failed load shows at
// most a snack text and no sheet.
QCoro::Task<> MessageActions::showReadBy(ChatRoom room, ChatMessage message) {
    QList<MessageRead> reads;
    try {
        // The room's token goes along with the request, so cancelling it reaches this fetch as
        // well.
        reads = co_await m_lifetime.guard(m_parts.ops.fetchMessageReads(room.id, message.id.value_or(QString()), m_parts.roomToken));
    } catch (const LifetimeEnded&) {
        // Has to come before the catch-all: the handler there uses m_screen, which may be gone
        // once the lifetime has ended.
        throw;
    } catch (...) {
        // errorMessage may return no text for a failure, and then nothing is shown.
        if (const std::optional<QString> text = errorMessage(appLocalizationsOf(m_screen), std::current_exception())) {
            showSnackText(m_screen, *text);
        }
        co_return;
    }
    QWidget* view = readBySheetView(m_screen, room, reads, m_parts.host, m_parts.images);
    ModalSheet* sheet = ModalSheet::open(m_screen, view, ModalSheet::Placement::bottom, 0.75);
    // Waits for the sheet's result, so the task, and openMessageActions when it started this one,
    // does not finish before the sheet does.
    co_await m_lifetime.guard(sheet->result());
}

// Asks first, then deletes on the server through the chat operations. Success shows no text here;
// only a failure may bring up a snack text.
QCoro::Task<> MessageActions::confirmDeleteForEveryone(ChatRoom room, ChatMessage message) {
    const bool confirmed = co_await m_lifetime.guard(showConfirmDialog(
        m_screen, ConfirmDialog{.text = localizedText(m_screen, u"Delete this message for everyone?"_s, u"Энэ мессежийг бүгдээс устгах уу?"_s),
                                .cancelText = localizedText(m_screen, u"Cancel"_s, u"Болих"_s),
                                .confirmText = localizedText(m_screen, u"Delete"_s, u"Устгах"_s),
                                .cancelKey = u"cancelDelete"_s,
                                .confirmKey = u"confirmDelete"_s,
                                .dangerous = true}));
    // The id check guards the dereference below, because this method can be called directly and
    // not just through the actions sheet, whose rules already require an id.
    if (!confirmed || !message.id) {
        co_return;
    }
    try {
        co_await m_lifetime.guard(m_parts.ops.deleteMessage(room.id, *message.id, m_parts.roomToken));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        if (const std::optional<QString> text = errorMessage(appLocalizationsOf(m_screen), std::current_exception())) {
            showSnackText(m_screen, *text);
        }
    }
}

// Offers what can be done with an unsent message. Both operations find it by clientId, so it needs
// no server id. A pending message that is still uploading gets only the delete entry, since there
// is no failure to retry.
QCoro::Task<> MessageActions::showFailedMessageSheet(ChatMessage message) {
    QList<SheetEntry> entries;
    if (message.status == MessageStatus::failed) {
        entries << SheetEntry{u"retryMessage"_s, MediaIcon::refresh, localizedText(m_screen, u"Try again"_s, u"Дахин илгээх"_s), u"retry"_s};
    }
    entries << SheetEntry{u"discardMessage"_s, MediaIcon::deleteBin, localizedText(m_screen, u"Delete"_s, u"Устгах"_s), u"discard"_s, true, true};
    const std::optional<QString> chosen = co_await m_lifetime.guard(showChoiceSheet(m_screen, entries));
    // A sheet closed without a choice gives an empty optional, which equals neither value, so the
    // message is left as it is.
    if (chosen == u"retry"_s) {
        co_await m_lifetime.guard(m_parts.ops.retryMessage(message.clientId));
    } else if (chosen == u"discard"_s) {
        co_await m_lifetime.guard(m_parts.ops.discardMessage(message.clientId));
    }
}

QCoro::Task<> MessageActions::openMediaAt(ChatMessage message, int index) {
    // Runs before the first await, so playback and recording have stopped before the links are
    // renewed and the viewer appears.
    if (m_parts.host.stopMedia) {
        m_parts.host.stopMedia();
    }
    co_await m_lifetime.guard(openChatMediaViewer(m_screen, m_parts.ops, m_parts.images, m_parts.videoBuilder, m_parts.host.pushFullScreen,
                                                  std::move(message), index));
}

// Renews the links, then downloads and saves one item at a time, so the count of saved items is
// exact when something fails. One snack text reports the outcome: full success, a partial count,
// missing permission or a general failure.
QCoro::Task<> MessageActions::saveMessageMediaToGallery(ChatMessage message) {
    const QList<ChatMedia> visual = visualMediaOf(message);
    const int total = static_cast<int>(visual.size());
    int saved = 0;
    // Captures by reference, so it reads the count at the time of the call: if the third of five
    // items fails, it says 2 of 5.
    const auto partText = [&] {
        return localizedText(m_screen, u"Saved %1 of %2 to the gallery"_s.arg(saved).arg(total), u"Галерейд %1/%2 хадгаллаа"_s.arg(saved).arg(total));
    };
    try {
        const ChatMessage fresh = co_await m_lifetime.guard(m_parts.ops.ensureFreshMediaLinks(message));
        for (const ChatMedia& item : visualMediaOf(fresh)) {
            const std::optional<QString> path = co_await m_lifetime.guard(m_parts.downloads->downloadAttachment(fresh, item, false));
            // No path and no exception ends the whole run without a text, even if earlier items
            // were saved.
            if (!path) {
                co_return;
            }
            co_await m_lifetime.guard(m_parts.gallery->save(*path, item.kind == ChatMediaKind::video));
            // Counted only after the save has completed, so the item that fails is never included.
            ++saved;
        }
        showSnackText(m_screen, localizedText(m_screen, u"Saved to the gallery"_s, u"Галерейд хадгаллаа"_s));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (const GalleryAccessDenied&) {
        // Once something was saved, the partial count takes the place of the request for
        // permission.
        showSnackText(m_screen, saved > 0 ? partText()
                                          : localizedText(m_screen, u"Allow Ravolin to add photos to save them"_s,
                                                          u"Хадгалахын тулд Ravolin-д зураг нэмэх зөвшөөрөл өгнө үү"_s));
    } catch (...) {
        // Kept in a variable because it is needed for the log and again inside the nested try,
        // where it is rethrown to find out its type.
        const std::exception_ptr failure = std::current_exception();
        logFailure(u"chat media not saved"_s, failure);
        std::optional<QString> text;
        if (saved > 0) {
            text = partText();
        } else {
            // Only an ApiError gets its own text; for other failures the inner catch leaves text
            // empty and the general line below is used.
            try {
                std::rethrow_exception(failure);
            } catch (const ApiError&) {
                text = errorMessage(appLocalizationsOf(m_screen), failure);
            } catch (...) {
            }
            // Also covers an ApiError for which errorMessage has no text, so the dereference in
            // showSnackText always finds a value.
            if (!text) {
                text = localizedText(m_screen, u"Not saved to the gallery"_s, u"Галерейд хадгалж чадсангүй"_s);
            }
        }
        showSnackText(m_screen, *text);
    }
}

} // namespace ravolin
