#pragma once

#include "core/state/keyed_rows.h"
#include "core/util/error.h"

#include <QSet>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ravolin {

// One edit that made a KeyedList from an earlier one, for KeyedListModel to signal it
// without comparing the lists.
template <typename T>
struct KeyedListEdit {
    enum class Kind : quint8 { Replace, Insert, Remove, Move };

    Kind kind = Kind::Replace;
    // The first row replaced, inserted or removed; the row a moved item left.
    qsizetype row = 0;
    // Rows inserted or removed; 1 for a replacement or a move.
    qsizetype count = 1;
    // The row a moved item went to.
    qsizetype to = 0;
    // What the edit overwrote or took away, to rebuild the earlier list for its readers.
    std::optional<T> previous;
    std::vector<T> removed;
};

namespace detail {

// Chains longer than this between two lists count as unrelated: comparing them or
// signalling the difference then takes one pass over the rows.
constexpr int kMaxEditChain = 64;

// Edits kept for older lists still held, beyond which the next edit copies the rows
// instead (bounds the memory an old list kept somewhere can hold on to).
constexpr qsizetype kMinRecordedEdits = 1024;

template <typename T, typename Traits>
struct SharedRows {
    KeyedRows<T, Traits> rows;
    // Edits recorded by the nodes still alive.
    qsizetype recorded = 0;
    // Nodes on these rows; the last one deletes them.
    int nodes = 0;
};

// One state of a line of lists sharing their rows. Only the newest state (the head, without
// next) is in the shared rows; an older one is the next one with its edits undone, and
// builds its own rows from that on its first read.
template <typename T, typename Traits>
struct KeyedListNode {
    using Edit = KeyedListEdit<T>;

    SharedRows<T, Traits>* shared = nullptr;
    // Owned: the state after this one's edits.
    KeyedListNode* next = nullptr;
    // Not owned; cleared when the previous state goes away.
    KeyedListNode* previous = nullptr;
    // KeyedList values on this state.
    int holders = 0;
    qsizetype size = 0;
    // Kept with its capacity when the node is reused: mostly one edit, without allocating.
    std::vector<Edit> edits;
    std::unique_ptr<const KeyedRows<T, Traits>> rebuilt;
};

} // namespace detail

// An ordered list of items with unique keys, for a provider's state and for
// KeyedListModel. Copies are cheap (a pointer), and an edit of the newest copy changes the
// shared rows in place and records how to undo itself for older copies, which rebuild their
// rows from that when first read. So a producer edits a copy of the current state and
// publishes it, and the model sees exactly which rows the edit touched.
//
//   KeyedList<Room> next = state();
//   next.move(next.indexOf(roomId), 0);
//   setState(std::move(next));
//
// A list and its copies belong to one thread at a time; references from at() and items()
// last until the list or any copy of it is next edited. An item that the traits call the
// same as the one it would replace is not stored: keep revisions honest.
template <typename T, typename Traits = KeyedItemTraits<T>>
class KeyedList {
    using Node = detail::KeyedListNode<T, Traits>;
    using Rows = detail::KeyedRows<T, Traits>;
    using Shared = detail::SharedRows<T, Traits>;

public:
    using Item = T;
    using Key = KeyOf<T, Traits>;
    using Edit = KeyedListEdit<T>;

    KeyedList() = default;

    // Fails with StateError when two items have the same key.
    explicit KeyedList(std::vector<T> items) {
        Rows rows(std::move(items));
        if (!rows.reindex()) {
            throw StateError(QStringLiteral("KeyedList: two items have the same key"));
        }
        m_node = newNode(new Shared{std::move(rows)});
    }
    KeyedList(std::initializer_list<T> items) : KeyedList(std::vector<T>(items)) {}

    KeyedList(const KeyedList& other) : m_node(other.m_node) {
        if (m_node) {
            ++m_node->holders;
        }
    }
    KeyedList(KeyedList&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
    KeyedList& operator=(const KeyedList& other) {
        if (other.m_node) {
            ++other.m_node->holders;
        }
        release(std::exchange(m_node, other.m_node));
        return *this;
    }
    KeyedList& operator=(KeyedList&& other) noexcept {
        if (this != &other) {
            release(std::exchange(m_node, std::exchange(other.m_node, nullptr)));
        }
        return *this;
    }
    ~KeyedList() { release(m_node); }

    qsizetype size() const { return m_node ? m_node->size : 0; }
    bool isEmpty() const { return size() == 0; }
    const T& at(qsizetype row) const { return rows().at(row); }
    const std::vector<T>& items() const { return rows().items(); }
    static Key keyOf(const T& item) { return Traits::key(item); }

    // The row of key, or -1.
    qsizetype indexOf(const Key& key) const { return m_node ? rows().indexOf(key) : -1; }
    bool contains(const Key& key) const { return m_node && rows().contains(key); }
    const T* find(const Key& key) const {
        const qsizetype row = indexOf(key);
        return row < 0 ? nullptr : &at(row);
    }

    void append(T item) { insert(size(), std::move(item)); }
    void prepend(T item) { insert(0, std::move(item)); }
    void insert(qsizetype row, T item) {
        std::vector<T> items;
        items.push_back(std::move(item));
        insert(row, std::move(items));
    }

    // Inserts items before row (size() appends). Fails with StateError, changing nothing,
    // when a key is already in the list or twice in items.
    void insert(qsizetype row, std::vector<T> items) {
        checkRow(row, size() + 1);
        checkNewKeys(items);
        if (items.empty()) {
            return;
        }
        const qsizetype count = qsizetype(items.size());
        Node* record = beginEdit();
        writable().insert(row, std::move(items));
        finishEdit(record, Edit::Kind::Insert, row, count);
    }

    // Puts item at row, which must hold an item with the same key; nothing happens when the
    // traits call the two the same.
    void replace(qsizetype row, T item) {
        checkRow(row, size());
        const T& current = at(row);
        if (!(Traits::key(current) == Traits::key(item))) {
            throw StateError(QStringLiteral("KeyedList: a replacement must keep the key of its row"));
        }
        if (Traits::same(current, item)) {
            return;
        }
        Node* record = beginEdit();
        T previous = writable().exchange(row, std::move(item));
        finishEdit(record, Edit::Kind::Replace, row, 1, 0, std::move(previous));
    }

    // Replaces the item with item's key; false when there is none.
    bool update(T item) {
        const qsizetype row = indexOf(Traits::key(item));
        if (row < 0) {
            return false;
        }
        replace(row, std::move(item));
        return true;
    }

    void removeAt(qsizetype row, qsizetype count = 1) {
        checkRow(row, size());
        if (count < 0 || row + count > size()) {
            throw StateError(QStringLiteral("KeyedList: rows out of range"));
        }
        if (count == 0) {
            return;
        }
        Node* record = beginEdit();
        std::vector<T> removed = writable().remove(row, count);
        finishEdit(record, Edit::Kind::Remove, row, count, 0, std::nullopt, std::move(removed));
    }

    // Removes the item with key; false when there is none.
    bool remove(const Key& key) {
        const qsizetype row = indexOf(key);
        if (row < 0) {
            return false;
        }
        removeAt(row);
        return true;
    }

    // Moves the item at from so that it ends up at row to.
    void move(qsizetype from, qsizetype to) {
        checkRow(from, size());
        checkRow(to, size());
        if (from == to) {
            return;
        }
        Node* record = beginEdit();
        writable().moveRun(from, 1, to > from ? to + 1 : to);
        finishEdit(record, Edit::Kind::Move, from, 1, to);
    }

    // Whether both are the very same state (no edit in between).
    bool isSameState(const KeyedList& other) const { return m_node == other.m_node; }

    // Calls visit(edit) for each edit that made this list from earlier, oldest first, when
    // it was made from earlier by at most maxEdits edits; otherwise visits nothing and
    // answers false.
    template <typename F>
    bool forEachEditSince(const KeyedList& earlier, qsizetype maxEdits, F&& visit) const {
        if (!m_node || !earlier.m_node || m_node == earlier.m_node) {
            return false;
        }
        qsizetype edits = 0;
        int steps = 0;
        const Node* node = earlier.m_node;
        for (; node && node != m_node; node = node->next) {
            edits += node->edits.size();
            if (++steps > detail::kMaxEditChain || edits > maxEdits) {
                return false;
            }
        }
        if (!node) {
            return false;
        }
        for (node = earlier.m_node; node != m_node; node = node->next) {
            for (const Edit& edit : node->edits) {
                visit(edit);
            }
        }
        return true;
    }

    // Lists made one from the other by edits count as different even when the edits undid
    // each other: at worst a listener hears of a change that changed nothing.
    friend bool operator==(const KeyedList& a, const KeyedList& b) {
        if (a.m_node == b.m_node) {
            return true;
        }
        if (a.size() != b.size()) {
            return false;
        }
        if (a.isEmpty()) {
            return true;
        }
        if (a.m_node->shared == b.m_node->shared && (leadsTo(a.m_node, b.m_node) || leadsTo(b.m_node, a.m_node))) {
            return false;
        }
        const Rows& left = a.rows();
        const Rows& right = b.rows();
        for (qsizetype row = 0; row < a.size(); ++row) {
            if (!(Traits::key(left.at(row)) == Traits::key(right.at(row))) ||
                !Traits::same(left.at(row), right.at(row))) {
                return false;
            }
        }
        return true;
    }

private:
    const Rows& rows() const {
        if (!m_node) {
            static const Rows empty;
            return empty;
        }
        if (!m_node->next) {
            return m_node->shared->rows;
        }
        if (!m_node->rebuilt) {
            m_node->rebuilt = std::make_unique<const Rows>(rebuild(m_node));
        }
        return *m_node->rebuilt;
    }

    Rows& writable() { return m_node->shared->rows; }

    static void checkRow(qsizetype row, qsizetype end) {
        if (row < 0 || row >= end) {
            throw StateError(QStringLiteral("KeyedList: row out of range"));
        }
    }

    void checkNewKeys(const std::vector<T>& items) const {
        QSet<Key> added;
        for (const T& item : items) {
            const Key key = Traits::key(item);
            if (contains(key)) {
                throw StateError(QStringLiteral("KeyedList: the key is already in the list"));
            }
            if (items.size() > 1) {
                if (added.contains(key)) {
                    throw StateError(QStringLiteral("KeyedList: two items have the same key"));
                }
                added.insert(key);
            }
        }
    }

    // Nodes come and go with every edit of a list on show; a few spare ones per thread save
    // the allocator that work. Lists destroyed after the thread's spares (static ones, at
    // exit) free their nodes directly.
    // Edits a spare node keeps room for; a bigger record is let go.
    static constexpr std::size_t kSpareEditCapacity = 8;

    struct SpareNodes {
        static constexpr std::size_t kMax = 4;
        std::vector<Node*> nodes;
        ~SpareNodes() {
            closed() = true;
            for (Node* node : nodes) {
                delete node;
            }
        }
        static bool& closed() {
            static thread_local bool gone = false;
            return gone;
        }
    };

    // Null once this thread's spares are gone.
    static std::vector<Node*>* spareNodes() {
        if (SpareNodes::closed()) {
            return nullptr;
        }
        static thread_local SpareNodes spare;
        return &spare.nodes;
    }

    static Node* newNode(Shared* shared) {
        std::vector<Node*>* spare = spareNodes();
        Node* node = nullptr;
        if (!spare || spare->empty()) {
            node = new Node;
        } else {
            node = spare->back();
            spare->pop_back();
        }
        node->shared = shared;
        ++shared->nodes;
        node->size = shared->rows.size();
        node->holders = 1;
        return node;
    }


    // Makes this list the only holder of a head it may change in place, and answers the
    // node whose edits must record the change (none when nobody else can see this state).
    Node* beginEdit() {
        if (!m_node) {
            m_node = newNode(new Shared);
            return nullptr;
        }
        if (m_node->next) {
            // An older state: it goes its own way with its own copy of the rows.
            startLine(rows());
            return nullptr;
        }
        if (m_node->holders == 1 && !m_node->previous) {
            return nullptr;
        }
        if (m_node->shared->recorded >= std::max(detail::kMinRecordedEdits, 2 * m_node->size)) {
            startLine(m_node->shared->rows);
            return nullptr;
        }
        if (m_node->holders == 1) {
            return m_node->previous;
        }
        Node* successor = newNode(m_node->shared);
        successor->previous = m_node;
        m_node->next = successor;
        --m_node->holders;
        m_node = successor;
        return successor->previous;
    }

    // Records the edit made of parts (those of a KeyedListEdit) when it needs recording.
    template <typename... Parts>
    void finishEdit(Node* record, Parts&&... parts) {
        m_node->size = m_node->shared->rows.size();
        if (record) {
            record->edits.emplace_back(std::forward<Parts>(parts)...);
            ++record->shared->recorded;
        }
    }

    void startLine(const Rows& rows) {
        Node* fresh = newNode(new Shared{Rows(rows.items())});
        release(std::exchange(m_node, fresh));
    }

    static bool leadsTo(const Node* from, const Node* to) {
        int steps = 0;
        for (const Node* node = from->next; node && steps < detail::kMaxEditChain; node = node->next, ++steps) {
            if (node == to) {
                return true;
            }
        }
        return false;
    }

    // The rows of an older state: the head's rows with the edits since undone, newest first.
    static Rows rebuild(const Node* node) {
        std::vector<const Node*> chain;
        const Node* head = node;
        for (; head->next; head = head->next) {
            chain.push_back(head);
        }
        Rows rows(head->shared->rows.items());
        for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
            const auto& edits = (*step)->edits;
            for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
                undo(rows, *edit);
            }
        }
        return rows;
    }

    static void undo(Rows& rows, const Edit& edit) {
        switch (edit.kind) {
        case Edit::Kind::Replace:
            rows.exchange(edit.row, *edit.previous);
            break;
        case Edit::Kind::Insert:
            rows.remove(edit.row, edit.count);
            break;
        case Edit::Kind::Remove:
            rows.insert(edit.row, edit.removed);
            break;
        case Edit::Kind::Move:
            rows.moveRun(edit.to, 1, edit.row > edit.to ? edit.row + 1 : edit.row);
            break;
        }
    }

    // Nodes go once no list holds them and no older state needs them; a whole chain of
    // them can go at once, so this loops instead of recursing.
    static void release(Node* node) {
        if (!node) {
            return;
        }
        --node->holders;
        while (node && node->holders == 0 && !node->previous) {
            Node* next = std::exchange(node->next, nullptr);
            if (next) {
                next->previous = nullptr;
            }
            node->shared->recorded -= node->edits.size();
            if (--node->shared->nodes == 0) {
                delete node->shared;
            }
            discard(node);
            node = next;
        }
    }

    static void discard(Node* node) {
        std::vector<Node*>* spare = spareNodes();
        if (!spare || spare->size() == SpareNodes::kMax) {
            delete node;
            return;
        }
        node->edits.clear();
        if (node->edits.capacity() > kSpareEditCapacity) {
            node->edits = std::vector<Edit>();
        }
        node->rebuilt.reset();
        node->shared = nullptr;
        spare->push_back(node);
    }

    Node* m_node = nullptr;
};

} // namespace ravolin
