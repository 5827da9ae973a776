#pragma once

#include "core/async/cancel_token.h"
#include "core/async/lifetime.h"
#include "core/state/provider_container.h"
#include "features/chat/data/chat_room.h"
#include "features/people/people_api.h"

#include <QWidget>
#include <functional>

class QPlainTextEdit;
class QRadioButton;

namespace ravolin {

class FormErrorText;
class PrimaryActionButton;
class SubmitGuard;
class ThemedText;

// The report sheet: a reason ("reason-" + its name), optional details ("reportNote", at
// most 500 characters) and Send ("sendReport"). A sent report closes the sheet with
// true through onSent.
class ReportSheet final : public QWidget {
    Q_OBJECT
public:
    // The longest details, in code points.
    static constexpr int kMaxNote = 500;

    ReportSheet(ProviderContainer& container, ReportTarget target, std::optional<CancelToken> cancelToken, std::function<void()> onSent,
                QWidget* parent = nullptr);

    std::optional<ReportReason> reason() const { return m_reason; }
    // The sheet's Send.
    QCoro::Task<> submitReport();

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    QString title() const;

    ProviderContainer& m_container;
    ReportTarget m_target;
    std::optional<CancelToken> m_cancelToken;
    std::function<void()> m_onSent;
    std::optional<ReportReason> m_reason;
    std::optional<QString> m_ownError;
    ThemedText* m_title;
    QList<QRadioButton*> m_reasons;
    ThemedText* m_noteLabel;
    QPlainTextEdit* m_note;
    ThemedText* m_counter;
    FormErrorText* m_error;
    PrimaryActionButton* m_send;
    SubmitGuard* m_guard;
    Lifetime m_lifetime;
};

// Opens the report sheet about target.userId; after a sent report thanks the user and,
// unless alreadyBlocked, asks whether to block the person too and blocks on yes.
QCoro::Task<> reportUser(QWidget* context, ProviderContainer& container, bool alreadyBlocked, ReportTarget target,
                         std::optional<CancelToken> cancelToken);

// The chat screens' report: about userId (default: the room's peer), narrowed to the
// message when given; a room I blocked asks no block question.
QCoro::Task<> reportChatPeer(QWidget* screen, ProviderContainer& container, ChatRoom room, std::optional<QString> messageId,
                             std::optional<qint64> userId, CancelToken cancelToken);

} // namespace ravolin
