/*
 * Keeps one process-wide list of describers and asks them in the order they were added until one
 * recognises the failure.
 */
#include "core/l10n/failure_texts.h"

#include <algorithm>

namespace ravolin {

FailureTexts& FailureTexts::instance() {
    static FailureTexts texts;
    return texts;
}

std::optional<FailureText> FailureTexts::describe(const AppLocalizations& texts, const std::exception_ptr& failure) const {
    for (const auto& [type, entry] : m_entries) {
        if (std::optional<FailureText> described = entry(texts, failure)) {
            return described;
        }
    }
    return std::nullopt;
}

void FailureTexts::put(std::type_index type, Entry entry) {
    const auto known = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& added) { return added.first == type; });
    if (known != m_entries.end()) {
        // The entry keeps its place, so replacing a base type's entry still leaves it ahead of
        // derived types added later.
        known->second = std::move(entry);
    } else {
        m_entries.emplace_back(type, std::move(entry));
    }
}

} // namespace ravolin
