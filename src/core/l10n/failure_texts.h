#pragma once

#include "core/l10n/app_localizations.h"

#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

namespace ravolin {

// How a screen shows a caught failure.
struct FailureText {
    // What the user reads; none shows nothing (a cancelled action).
    std::optional<QString> text;
    // How long the failure asks the user to wait before trying again.
    std::optional<std::chrono::seconds> retryAfter;
};

// The texts of the failure types that features define. Core knows only its own
// failures; each feature adds its types once at start-up.
class FailureTexts {
public:
    template <typename E>
    using Describe = std::function<FailureText(const AppLocalizations& texts, const E& failure)>;

    // The app's one registry, which errorMessage and the submit guard read.
    static FailureTexts& instance();

    // Shows failures of type E, and of types derived from it, by describe. Adding a
    // type again replaces its entry; a failure takes the entry of the first type it is of.
    template <typename E>
    void add(Describe<E> describe) {
        put(typeid(E), [describe = std::move(describe)](const AppLocalizations& texts,
                                                         const std::exception_ptr& failure) -> std::optional<FailureText> {
            try {
                std::rethrow_exception(failure);
            } catch (const E& typed) {
                return describe(texts, typed);
            } catch (...) {
                return std::nullopt;
            }
        });
    }

    // None when failure is of no added type.
    std::optional<FailureText> describe(const AppLocalizations& texts, const std::exception_ptr& failure) const;

private:
    using Entry = std::function<std::optional<FailureText>(const AppLocalizations&, const std::exception_ptr&)>;

    void put(std::type_index type, Entry entry);

    std::vector<std::pair<std::type_index, Entry>> m_entries;
};

} // namespace ravolin
