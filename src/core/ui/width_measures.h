#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ravolin {

// Widths whose measure a text keeps.
inline constexpr std::size_t kKeptTextWidths = 4;

// The last measures of a text at the widths asked for, newest last: a layout pass asks
// for a few (its hint's, the width it gives, the ones it tries), and each measure lays the
// whole text out again. Its owner clears them whenever what it measures (the text, its
// font, the space it fits into) changes.
template <typename Measure>
class WidthMeasures {
public:
    // The measure at width, made by measureAt(width) when none is kept.
    template <typename MeasureAt>
    Measure at(int width, const MeasureAt& measureAt) {
        const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [width](const auto& entry) { return entry.first == width; });
        if (kept != m_kept.end()) {
            return kept->second;
        }
        if (m_kept.size() == kKeptTextWidths) {
            m_kept.erase(m_kept.begin());
        }
        m_kept.emplace_back(width, measureAt(width));
        return m_kept.back().second;
    }

    void clear() { m_kept.clear(); }

private:
    std::vector<std::pair<int, Measure>> m_kept;
};

} // namespace ravolin
