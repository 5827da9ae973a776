#pragma once

#include <QHash>
#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace ravolin {

// How a keyed list tells its items apart and sees that one changed. The default takes the
// key from key() or from an id member, and sees a change in a revision member when the
// item has one (whoever changes an item bumps it), otherwise by ==. Specialise it, or pass
// a traits type of your own, for items shaped otherwise. Keys need == and qHash.
template <typename T>
struct KeyedItemTraits {
    static decltype(auto) key(const T& item) {
        if constexpr (requires { item.key(); }) {
            return item.key();
        } else {
            return (item.id);
        }
    }

    static bool same(const T& a, const T& b) {
        if constexpr (requires { a.revision; }) {
            return a.revision == b.revision;
        } else {
            return a == b;
        }
    }
};

template <typename T, typename Traits>
using KeyOf = std::remove_cvref_t<decltype(Traits::key(std::declval<const T&>()))>;

namespace detail {

// Items in order, with a key index built on the first lookup and then kept up by the
// edits that keep it cheaply (appends, prepends, removals at either end, replacements).
// Edits do not check keys: their callers do.
template <typename T, typename Traits>
class KeyedRows {
public:
    using Key = KeyOf<T, Traits>;

    KeyedRows() = default;
    explicit KeyedRows(std::vector<T> items) : m_items(std::move(items)) {}

    const std::vector<T>& items() const { return m_items; }
    qsizetype size() const { return qsizetype(m_items.size()); }
    const T& at(qsizetype row) const { return m_items[std::size_t(row)]; }

    // The row of key, or -1.
    qsizetype indexOf(const Key& key) const {
        if (m_index != Index::Exact) {
            reindex();
        }
        const auto found = m_rows.constFind(key);
        return found == m_rows.cend() ? -1 : *found + m_offset;
    }

    bool contains(const Key& key) const {
        if (m_index == Index::None) {
            reindex();
        }
        return m_rows.contains(key);
    }

    // Builds the index again; false when some key is there twice.
    bool reindex() const {
        m_rows.clear();
        m_rows.reserve(size());
        m_offset = 0;
        bool distinct = true;
        for (qsizetype row = 0; row < size(); ++row) {
            const qsizetype known = m_rows.size();
            m_rows.insert(Traits::key(at(row)), row);
            distinct = distinct && m_rows.size() > known;
        }
        m_index = Index::Exact;
        return distinct;
    }

    // Puts item at row (whose key it keeps) and answers the item it replaces.
    T exchange(qsizetype row, T item) { return std::exchange(m_items[std::size_t(row)], std::move(item)); }

    void insert(qsizetype row, std::vector<T> items) {
        const qsizetype before = size();
        const qsizetype count = qsizetype(items.size());
        m_items.insert(m_items.begin() + row, std::make_move_iterator(items.begin()),
                       std::make_move_iterator(items.end()));
        if (m_index == Index::None) {
            return;
        }
        if (m_index == Index::Exact && row != before) {
            if (row == 0) {
                // Every row moved down by count: one offset instead of a pass over the index.
                m_offset += count;
            } else {
                m_index = Index::Keys;
            }
        }
        for (qsizetype i = row; i < row + count; ++i) {
            m_rows.insert(Traits::key(at(i)), i - m_offset);
        }
    }

    std::vector<T> remove(qsizetype row, qsizetype count) {
        const auto first = m_items.begin() + row;
        if (m_index != Index::None) {
            for (auto it = first; it != first + count; ++it) {
                m_rows.remove(Traits::key(*it));
            }
            if (m_index == Index::Exact && row + count != size()) {
                if (row == 0) {
                    m_offset -= count;
                } else {
                    m_index = Index::Keys;
                }
            }
        }
        std::vector<T> removed(std::make_move_iterator(first), std::make_move_iterator(first + count));
        m_items.erase(first, first + count);
        return removed;
    }

    // Moves count rows at first to before destination, counted before the move (as
    // QAbstractItemModel::beginMoveRows takes it).
    void moveRun(qsizetype first, qsizetype count, qsizetype destination) {
        const auto begin = m_items.begin();
        if (count == 1) {
            // Shifting the rows in between is about twice as fast as std::rotate.
            T item = std::move(m_items[std::size_t(first)]);
            if (destination > first) {
                std::move(begin + first + 1, begin + destination, begin + first);
                m_items[std::size_t(destination - 1)] = std::move(item);
            } else {
                std::move_backward(begin + destination, begin + first, begin + first + 1);
                m_items[std::size_t(destination)] = std::move(item);
            }
        } else if (destination > first) {
            std::rotate(begin + first, begin + first + count, begin + destination);
        } else {
            std::rotate(begin + destination, begin + first, begin + first + count);
        }
        keysOnly();
    }

    // Row first + i takes the row that was at first + order[i].
    void reorder(qsizetype first, const std::vector<int>& order) {
        std::vector<T> moved;
        moved.reserve(order.size());
        for (int from : order) {
            moved.push_back(std::move(m_items[std::size_t(first + from)]));
        }
        std::move(moved.begin(), moved.end(), m_items.begin() + first);
        keysOnly();
    }

private:
    // None: nothing built. Keys: every key is there, its row may be out of date. Exact:
    // the row of each key is its value plus m_offset.
    enum class Index { None, Keys, Exact };

    void keysOnly() {
        if (m_index == Index::Exact) {
            m_index = Index::Keys;
        }
    }

    std::vector<T> m_items;
    mutable QHash<Key, qsizetype> m_rows;
    mutable qsizetype m_offset = 0;
    mutable Index m_index = Index::None;
};

} // namespace detail
} // namespace ravolin
