#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

namespace ravolin {

// The live views a painted list lays over its rows in sight, one per row key. A pass of
// placing names every row in sight; a row that stays in sight keeps its view, and the
// views of rows the pass did not name go at its end.
template <typename View>
class KeyedOverlayViews {
public:
    KeyedOverlayViews() = default;
    ~KeyedOverlayViews() { clear(); }
    KeyedOverlayViews(const KeyedOverlayViews&) = delete;
    KeyedOverlayViews& operator=(const KeyedOverlayViews&) = delete;

    void beginPlacing() { m_placed.clear(); }
    // The view of key, made by make() when it has none yet.
    template <typename Make>
    View* place(const QString& key, Make make) {
        m_placed.insert(key);
        QPointer<View>& view = m_views[key];
        if (!view) {
            view = make();
        }
        return view;
    }
    void endPlacing() {
        for (auto it = m_views.begin(); it != m_views.end();) {
            if (!m_placed.contains(it.key()) || !it.value()) {
                delete it.value().data();
                it = m_views.erase(it);
            } else {
                ++it;
            }
        }
    }

    View* viewOf(const QString& key) const { return m_views.value(key); }
    qsizetype count() const { return m_views.size(); }
    template <typename F>
    void forEach(F visit) const {
        for (const QPointer<View>& view : m_views) {
            if (view) {
                visit(*view);
            }
        }
    }
    void clear() {
        for (const QPointer<View>& view : std::as_const(m_views)) {
            delete view.data();
        }
        m_views.clear();
    }

private:
    QHash<QString, QPointer<View>> m_views;
    QSet<QString> m_placed;
};

} // namespace ravolin
