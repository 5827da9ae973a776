#pragma once

#include "core/util/error.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace ravolin {

// The platform's store for credentials (the keychain). Values never leave it except
// to the caller that reads them.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The value under key, or none when nothing is stored there.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The secure store could not do what was asked; the message says why, never what value.
class SecureStoreError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("SecureStoreError"); }
};

} // namespace ravolin
