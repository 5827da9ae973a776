#pragma once

#include "core/state/same_value.h"
#include "core/util/error.h"

#include <exception>
#include <optional>
#include <utility>

namespace ravolin {

// The state of an asynchronous provider: loading, data or error. A reload keeps the
// last data and the last error beside the loading flag, and an error keeps the last
// data, so a screen can go on showing what it had while it waits or after a failure.
template <typename T>
class AsyncValue {
public:
    // Loading, with nothing earlier to show.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }

    static AsyncValue data(T value) {
        AsyncValue result;
        result.m_value.emplace(std::move(value));
        result.m_loading = false;
        return result;
    }

    static AsyncValue error(std::exception_ptr error) {
        AsyncValue result;
        result.m_error = std::move(error);
        result.m_loading = false;
        return result;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }
    // Loading again while an earlier outcome (data or error) is still shown.
    bool isRefreshing() const { return m_loading && (hasValue() || hasError()); }

    // The data; without data, rethrows the error, or fails with StateError while loading.
    const T& value() const {
        if (m_value) {
            return *m_value;
        }
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        throw StateError(QStringLiteral("AsyncValue has no data yet"));
    }
    const T* valueOrNull() const { return m_value ? &*m_value : nullptr; }
    const std::exception_ptr& error() const { return m_error; }

    // This value loading again, keeping its data and error.
    AsyncValue asLoading() const {
        AsyncValue result = *this;
        result.m_loading = true;
        return result;
    }

    // The failure error, keeping this value's data.
    AsyncValue withError(std::exception_ptr error) const {
        AsyncValue result;
        result.m_value = m_value;
        result.m_error = std::move(error);
        result.m_loading = false;
        return result;
    }

    friend bool operator==(const AsyncValue& a, const AsyncValue& b)
        requires detail::Comparable<T>
    {
        return a.m_loading == b.m_loading && a.m_error == b.m_error && a.m_value == b.m_value;
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_loading = true;
};

} // namespace ravolin
