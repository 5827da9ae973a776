/*
 * Stores the account as one JSON text in the key-value store and parses it back on reading, while
 * the base class answers with nothing and ignores writes. Reading never fails the caller, but a
 * failed write or removal reaches whoever awaits it.
 */
#include "features/auth/data/cached_account_store.h"

#include "core/settings/key_value_store.h"
#include "core/util/log.h"

#include <QJsonDocument>

namespace ravolin {

namespace {

// Where the cached account lives in the key-value store.
const QString kAccountKey = QStringLiteral("auth.me");

} // namespace

QCoro::Task<std::optional<UserAccount>> CachedAccountStore::read() {
    co_return std::nullopt;
}

QCoro::Task<> CachedAccountStore::write(UserAccount) {
    co_return;
}

QCoro::Task<> CachedAccountStore::remove() {
    co_return;
}

KeyValueCachedAccountStore::KeyValueCachedAccountStore(std::shared_ptr<KeyValueStore> store) : m_store(std::move(store)) {}

QCoro::Task<std::optional<UserAccount>> KeyValueCachedAccountStore::read() {
    // Separates a missing copy, which is normal and silent, from a damaged one, which is logged
    // below.
    if (!m_store->contains(kAccountKey)) {
        co_return std::nullopt;
    }
    try {
        const std::optional<QString> text = m_store->getString(kAccountKey);
        if (!text) {
            // Thrown only to reach the handler below, so a wrong type, broken JSON and an account
            // that does not decode all end alike. The damaged copy stays until the next write or
            // remove.
            throw FormatError(QStringLiteral("the cached account is not a text"));
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            throw FormatError(QStringLiteral("the cached account is not a JSON object"));
        }
        co_return UserAccount::fromJson(document.object());
    } catch (...) {
        logFailure(QStringLiteral("cached user unreadable"), std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> KeyValueCachedAccountStore::write(UserAccount account) {
    co_await m_store->setString(kAccountKey, jsonText(account));
}

QCoro::Task<> KeyValueCachedAccountStore::remove() {
    co_await m_store->remove(kAccountKey);
}

} // namespace ravolin
