/*
 * Moves the contacts screen between its states and keeps the friendship in each matched row
 * current. A run goes from start into run, which asks for access, reads the address book, has the
 * matcher look the numbers up and joins the answers with the local names. The stale checks compare
 * against m_generation after each wait, so an overtaken run cannot write the state. Friend actions
 * pass through runAction and end in setFriendship or refreshUser, which change the matcher's
 * stored match along with the visible rows.
 */
#include "features/people/contacts_match_notifier.h"

#include "core/async/cancelled.h"
#include "core/net/api_error.h"
#include "features/people/friend_actions.h"
#include "features/people/friend_suggestions.h"
#include "features/people/people_api.h"

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// An empty optional equals neither value, so a missing answer counts as no access.
bool grants(const std::optional<ContactsAccess>& access) {
    return access == ContactsAccess::allowed || access == ContactsAccess::limited;
}

} // namespace

ContactsMatchNotifier::~ContactsMatchNotifier() {
    m_cancelToken.cancel(u"contacts screen closed"_s);
}

ContactsMatchState ContactsMatchNotifier::build() {
    m_container = &ref().container();
    if (!m_matcher) {
        // Made once and kept if build runs again, so the numbers already answered are not
        // forgotten.
        m_matcher = std::make_unique<ContactsMatcher>(ref().read(contactsApiProvider));
    }
    return ContactsIntro{};
}

std::shared_ptr<AddressBook> ContactsMatchNotifier::addressBook() const {
    return m_container->read(addressBookProvider);
}

QCoro::Task<> ContactsMatchNotifier::start() {
    if (std::holds_alternative<ContactsLoading>(state())) {
        co_return;
    }
    const quint64 generation = ++m_generation;
    setState(ContactsLoading{});
    std::exception_ptr failure;
    try {
        co_await run(generation);
    } catch (const LifetimeEnded&) {
        // The notifier is going away when this arrives, so it must leave before the lines below
        // touch a member.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isStale(generation) && !isCancellation(failure)) {
        setState(ContactsFailed{failure});
    }
}

QCoro::Task<> ContactsMatchNotifier::run(quint64 generation) {
    const std::shared_ptr<AddressBook> book = addressBook();
    const std::optional<ContactsAccess> access = co_await lifetime().guard(book->requestAccess());
    if (isStale(generation)) {
        co_return;
    }
    if (!grants(access)) {
        // An answer of ask gives {true, false}, restricted gives {false, true}, and any other
        // refusal, an empty answer included, gives {false, false}.
        setState(ContactsNeedPermission{access == ContactsAccess::ask, access == ContactsAccess::restricted});
        co_return;
    }
    const bool limited = access == ContactsAccess::limited;
    const PhoneNumberMap numbers = phoneNumbersByContact(co_await lifetime().guard(book->readContacts()));
    if (isStale(generation)) {
        co_return;
    }
    ContactsResults results;
    results.limited = limited;
    if (numbers.isEmpty()) {
        results.noNumbers = true;
        setState(results);
        co_return;
    }
    // Only the numbers go out; the names stay here and are joined below through matchedPhone. A
    // failure without any match is thrown and becomes ContactsFailed in start, while one with
    // matches comes back as firstError.
    const ContactsMatchResult result = co_await lifetime().guard(m_matcher->match(numbers.numbers, m_cancelToken));
    if (isStale(generation)) {
        co_return;
    }
    results.partialError = result.firstError;
    results.overCap = result.overCap;
    for (const ContactMatch& match : result.matches) {
        results.rows << ContactMatchRow{match.user, numbers.names.value(match.matchedPhone), match.verified};
    }
    setState(results);
}

QCoro::Task<> ContactsMatchNotifier::resume() {
    // Taken and cleared on every resume, so one visit to the settings resets limited results at
    // most once.
    const bool settingsOpened = std::exchange(m_settingsOpened, false);
    if (const auto* results = std::get_if<ContactsResults>(&state()); results && results->limited && settingsOpened) {
        setState(ContactsIntro{});
        co_return;
    }
    if (!std::holds_alternative<ContactsNeedPermission>(state())) {
        co_return;
    }
    const std::optional<ContactsAccess> access = co_await lifetime().guard(addressBook()->checkAccess());
    // The state is looked at again because it may have moved on while the access check was
    // awaited.
    if (std::holds_alternative<ContactsNeedPermission>(state()) && grants(access)) {
        setState(ContactsIntro{});
    }
}

void ContactsMatchNotifier::screenHidden() {
    if (!std::holds_alternative<ContactsLoading>(state())) {
        return;
    }
    // Raised before the cancel, so the run is already stale whenever the cancellation reaches it.
    // The token is then replaced because a cancelled one would make the next run's matching fail
    // at once.
    ++m_generation;
    m_cancelToken.cancel(u"contacts screen hidden"_s);
    m_cancelToken = CancelToken();
    setState(ContactsIntro{});
}

QCoro::Task<> ContactsMatchNotifier::openSettings() {
    m_settingsOpened = true;
    co_await lifetime().guard(addressBook()->openSettings());
}

QCoro::Task<Friendship> ContactsMatchNotifier::runAction(qint64 userId, QCoro::Task<Friendship> action) {
    std::exception_ptr failure;
    bool refused = false;
    try {
        co_return co_await lifetime().guard(std::move(action));
    } catch (const ApiError& error) {
        // Only an HTTP answer says something about the user; a cancelled request gives no reason
        // to read the row again. The flag carries this out of the handler, since C++ allows no
        // co_await inside a catch block.
        refused = error.kind() == ApiErrorKind::http;
        failure = std::current_exception();
    }
    // What the server now says of the user shows before the failure is told.
    if (refused) {
        co_await refreshUser(userId);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> ContactsMatchNotifier::acceptRequest(qint64 userId) {
    const std::shared_ptr<FriendActionsNotifier> actions = m_container->read(friendActionsProvider);
    setFriendship(userId, co_await runAction(userId, actions->accept(userId, m_cancelToken)));
}

QCoro::Task<> ContactsMatchNotifier::sendRequest(qint64 userId) {
    const std::shared_ptr<FriendActionsNotifier> actions = m_container->read(friendActionsProvider);
    const Friendship friendship = co_await runAction(userId, actions->sendRequest(userId, m_cancelToken));
    // Checked first so that sending a request does not create the suggestions, and so load them,
    // merely to drop one person.
    if (m_container->exists(friendSuggestionsProvider)) {
        m_container->read(friendSuggestionsProvider.notifier()).dropUser(userId);
    }
    setFriendship(userId, friendship);
}

QCoro::Task<> ContactsMatchNotifier::refreshUser(qint64 userId) {
    const std::shared_ptr<UsersApi> users = m_container->read(usersApiProvider);
    bool gone = false;
    try {
        const User user = co_await lifetime().guard(users->getUser(userId, m_cancelToken));
        if (user.friendship) {
            setFriendship(userId, *user.friendship);
        }
    } catch (const ApiError& error) {
        // Any other failure leaves the row as it is.
        gone = error.code() == u"USER_NOT_FOUND"_s;
    }
    if (!gone) {
        co_return;
    }
    // The matcher must forget the user too, or the next run would build the row again from its
    // stored matches.
    m_matcher->forget(userId);
    if (const auto* results = std::get_if<ContactsResults>(&state())) {
        ContactsResults without = *results;
        without.rows.removeIf([userId](const ContactMatchRow& row) { return row.user.id == userId; });
        setState(without);
    }
}

void ContactsMatchNotifier::setFriendship(qint64 userId, Friendship friendship) {
    // Stored first and in any state: a later run takes its rows from the matcher, not from those
    // shown now.
    m_matcher->updateFriendship(userId, friendship);
    if (const auto* results = std::get_if<ContactsResults>(&state())) {
        ContactsResults changed = *results;
        for (ContactMatchRow& row : changed.rows) {
            if (row.user.id == userId) {
                row.user = row.user.withFriendship(friendship);
            }
        }
        setState(changed);
    }
}

} // namespace ravolin
