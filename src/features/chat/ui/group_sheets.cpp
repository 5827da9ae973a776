/*
 * Asks two questions about a chat in modal sheets: how long to mute it, and what a group's new
 * name is. Both flows are coroutines that suspend until the sheet is answered. The mute flow takes
 * its rows from muteChoices, turns the chosen row's value into the argument of setMute and reports
 * a failure itself. The rename flow sends nothing: it returns the trimmed text, and checking and
 * saving it are left to the caller.
 */
#include "features/chat/ui/group_sheets.h"

#include "core/async/object_lifetime.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/ui/group_name_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

// The last field of each entry is the value showMuteChatSheet gets back, so it must stay in a form
// setMute takes. The empty value is reserved for "unmute".
QList<SheetEntry> muteChoices(const QWidget* context, const ChatRoom& room, const QDateTime& now) {
    QList<SheetEntry> entries{
        {u"mute8h"_s, MediaIcon::schedule, localizedText(context, u"For 8 hours"_s, u"8 цаг"_s), u"8h"_s},
        {u"muteWeek"_s, MediaIcon::schedule, localizedText(context, u"For a week"_s, u"1 долоо хоног"_s), u"1w"_s},
        {u"muteForever"_s, MediaIcon::bellOff, localizedText(context, u"Always"_s, u"Үргэлж"_s), u"forever"_s},
    };
    if (room.isMutedAt(now)) {
        entries << SheetEntry{u"unmute"_s, MediaIcon::bell, localizedText(context, u"Unmute"_s, u"Дуугаа нээх"_s), QString()};
    }
    return entries;
}

QCoro::Task<> showMuteChatSheet(QWidget* context, std::shared_ptr<ChatRepository> repository, ChatRoom room,
                                CancelToken cancelToken, QDateTime now) {
    if (!repository) {
        co_return;
    }
    const std::optional<QString> chosen = co_await lifetimeOf(context).guard(showChoiceSheet(context, muteChoices(context, room, now)));
    if (!chosen) {
        co_return;
    }
    // No answer has already returned above, so an empty text here can only be the "unmute" row. It
    // becomes nullopt, while "8h" goes on as it is.
    const std::optional<QString> until = chosen->isEmpty() ? std::nullopt : chosen;
    try {
        co_await lifetimeOf(context).guard(repository->setMute(room.id, until, cancelToken));
    } catch (const LifetimeEnded&) {
        // Passed on before the catch-all can take it: the handler below uses context for its texts
        // and its snack bar, which must not happen once that lifetime has ended.
        throw;
    } catch (...) {
        // The message is optional because some failures, such as a cancelled request, are not told
        // to the user.
        if (const std::optional<QString> text = errorMessage(appLocalizationsOf(context), std::current_exception())) {
            showSnackText(context, *text);
        }
    }
}

QCoro::Task<std::optional<QString>> showRenameGroupDialog(QWidget* anchor, QString currentName) {
    auto* content = new QWidget;
    content->setObjectName(u"renameDialog"_s);
    const AppPalette& palette = AppPalette::of(anchor);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 4, 16, 0);
    column->setSpacing(14);
    auto* title = new ThemedText(localizedText(anchor, u"Rename"_s, u"Нэр солих"_s), TextStyle(18, QFont::ExtraBold),
                                 PaletteRole::textPrimary, content);
    column->addWidget(title);
    auto* field = new GroupNameField(u"renameField"_s, content);
    field->setText(currentName);
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = dialogButton(localizedText(anchor, u"Cancel"_s, u"Болих"_s), u"cancelRename"_s, palette.accent, content);
    QPushButton* save = dialogButton(localizedText(anchor, u"Save"_s, u"Хадгалах"_s), u"saveName"_s, palette.accent, content);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    ModalSheet* sheet = ModalSheet::open(anchor, content, ModalSheet::Placement::centre);
    // The sheet is the receiver of these connections, so they end with it. Cancelling finishes
    // with nullopt, saving with a QVariant, even for a blank name.
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->finish(std::nullopt); });
    QObject::connect(save, &QPushButton::clicked, sheet, [sheet, field] { sheet->finish(QVariant(field->text().trimmed())); });
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, sheet,
                     [sheet, field] { sheet->finish(QVariant(field->text().trimmed())); });
    // The field takes the focus once the sheet has taken it for itself.
    QTimer::singleShot(0, field->lineEdit(), [edit = field->lineEdit()] {
        edit->setFocus();
        edit->selectAll();
    });
    const std::optional<QVariant> answer = co_await sheet->result();
    // A blank name that was saved comes back as an empty text, not as none, so the caller can tell
    // it from a cancelled dialog.
    co_return answer ? std::optional<QString>(answer->toString()) : std::nullopt;
}

} // namespace ravolin
