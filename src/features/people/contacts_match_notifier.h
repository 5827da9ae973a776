#pragma once

#include "core/async/cancel_token.h"
#include "core/state/notifier.h"
#include "core/state/provider_container.h"
#include "features/people/address_book.h"
#include "features/people/contacts_matcher.h"

#include <QCoroTask>
#include <exception>
#include <memory>
#include <variant>

namespace ravolin {

// One row of the matched contacts: the user, the address-book name of the number that
// matched (none when the contact had none) and whether the user verified the number.
struct ContactMatchRow {
    User user;
    std::optional<QString> contactName;
    bool verified = true;

    bool operator==(const ContactMatchRow&) const = default;
};

// The privacy intro, before anything is read.
struct ContactsIntro {
    bool operator==(const ContactsIntro&) const = default;
};
struct ContactsLoading {
    bool operator==(const ContactsLoading&) const = default;
};
struct ContactsNeedPermission {
    bool canAskAgain = false;
    bool restricted = false;
    bool operator==(const ContactsNeedPermission&) const = default;
};
struct ContactsResults {
    QList<ContactMatchRow> rows;
    // The address book had no usable number: nothing was sent.
    bool noNumbers = false;
    // A later request failed: the rows are those found before it.
    std::exception_ptr partialError;
    bool overCap = false;
    // Only some contacts were given to the app.
    bool limited = false;
    bool operator==(const ContactsResults&) const = default;
};
struct ContactsFailed {
    std::exception_ptr error;
    bool operator==(const ContactsFailed&) const = default;
};

using ContactsMatchState = std::variant<ContactsIntro, ContactsLoading, ContactsNeedPermission, ContactsResults, ContactsFailed>;

// The contacts screen's state: nothing is read or sent until the user goes on from the
// intro (start), and each run is permission, reading, then matching. A run that the
// screen abandoned (hidden while loading) is cancelled and its late outcome dropped, by a
// generation number that every start and every abandonment raises. The matcher, and so
// every number already answered, lives as long as the screen.
class ContactsMatchNotifier final : public Notifier<ContactsMatchState> {
public:
    ~ContactsMatchNotifier() override;

    ContactsMatchState build() override;

    // Continue, Ask again and Try again: one run; nothing while one is loading.
    QCoro::Task<> start();
    // The app came back to the front: access given meanwhile (or a changed choice of
    // contacts after the settings were opened) goes back to the intro.
    QCoro::Task<> resume();
    // Only while loading: the run is abandoned, its requests cancelled, back to the intro.
    void screenHidden();
    QCoro::Task<> openSettings();

    // Friend actions on a matched user; each fails with the action's ApiError, after an
    // HTTP failure once the user's row was read again.
    QCoro::Task<> acceptRequest(qint64 userId);
    QCoro::Task<> sendRequest(qint64 userId);
    // Reads the user again: a changed friendship shows, a user who is gone leaves.
    QCoro::Task<> refreshUser(qint64 userId);
    void setFriendship(qint64 userId, Friendship friendship);

    // The token of the running requests, replaced when a run is abandoned.
    const CancelToken& cancelToken() const { return m_cancelToken; }

private:
    QCoro::Task<> run(quint64 generation);
    QCoro::Task<Friendship> runAction(qint64 userId, QCoro::Task<Friendship> action);
    bool isStale(quint64 generation) const { return generation != m_generation; }
    std::shared_ptr<AddressBook> addressBook() const;

    ProviderContainer* m_container = nullptr;
    std::unique_ptr<ContactsMatcher> m_matcher;
    CancelToken m_cancelToken;
    quint64 m_generation = 0;
    bool m_settingsOpened = false;
};

inline const AutoDisposeNotifierProvider<ContactsMatchNotifier> contactsMatchNotifierProvider{"contactsMatchNotifierProvider"};

} // namespace ravolin
