#pragma once

#include "core/state/consumer_widget.h"
#include "core/ui/tap_target.h"
#include "features/people/contacts_match_notifier.h"

#include <QCoroTask>
#include <QSet>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace ravolin {

class AppLocalizations;
class CachedImageLoader;
class LazyRowList;
class PageVisibility;
class PeoplePageBar;
class ThemedText;

// "You've checked your contacts too many times today. ...", with the wait the refusal
// asks for (its uncapped retry-after, so that hours read as hours) when it gives one.
QString contactsRateLimitText(const AppLocalizations& texts, const std::exception_ptr& failure);

// The privacy intro: what is read, how it goes, that nothing is kept, and that nothing
// happens before "Continue" ("contactsContinue"); "Not now" ("contactsSkip") leaves.
class ContactsIntroView final : public QWidget {
    Q_OBJECT
public:
    ContactsIntroView(std::function<void()> onContinue, std::function<void()> onSkip, QWidget* parent = nullptr);
};

// A note under the results' count: an info icon beside the text and, when given, a
// compact text button under it.
class ContactsNoteCard final : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> onTap;
    };

    ContactsNoteCard(const QString& text, std::optional<Action> action, QWidget* parent = nullptr);
};

// One matched contact ("contact-" + id): the avatar, the user's name, the address-book
// name and "Number not verified" where they apply, and by the friendship a status
// ("Request sent", "Friends") or a button ("acceptContact-" / "addContact-" + id), off
// while busy. A tap opens the profile.
class ContactMatchTile final : public QWidget {
    Q_OBJECT
public:
    ContactMatchTile(std::shared_ptr<CachedImageLoader> mediaCache, const ContactMatchRow& row, bool busy, std::function<void()> onOpen,
                     std::function<void()> onAdd, std::function<void()> onAccept, QWidget* parent = nullptr);

    // The row's button; null when it shows a status instead.
    QPushButton* button() const { return m_button; }

private:
    QPushButton* m_button = nullptr;
};

// "Find friends from your contacts" ("contactsCard"): opens the contacts page.
class ContactsEntryCard final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit ContactsEntryCard(QWidget* parent);

protected:
    void rebuild() override {}
    bool event(QEvent* event) override;

private:
    ThemedText* m_title;
    ThemedText* m_line;
};

// "/home/chats/find/contacts": the state of the contacts matching. It moves on only when
// the user asks; leaving the page while it checks (another page over it, another branch)
// abandons the run and shows the intro again, while results stay. Coming back to the app
// lets the matching see access given meanwhile.
class ContactsMatchScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit ContactsMatchScreen(QWidget* parent);

    const QSet<qint64>& busyIds() const { return m_busy; }
    // Accept or Add friend on a row.
    QCoro::Task<> runRowAction(qint64 userId, bool accept);
    // Opens the user's profile; once it closes, the row reads the user again.
    QCoro::Task<> openProfile(User user);

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    ContactsMatchNotifier& notifier();
    void onShownChanged(bool shown);
    QWidget* bodyFor(const ContactsMatchState& state);
    QWidget* resultsBody(const ContactsResults& results);
    QWidget* failedBody(const std::exception_ptr& error);
    void showBusy();

    PeoplePageBar* m_bar;
    QVBoxLayout* m_holder;
    QWidget* m_body = nullptr;
    std::optional<ContactsMatchState> m_shownState;
    QString m_shownLanguage;
    LazyRowList* m_rows = nullptr;
    QList<ContactMatchRow> m_rowsShown;
    QSet<qint64> m_busy;
    PageVisibility* m_visibility = nullptr;
};

} // namespace ravolin
