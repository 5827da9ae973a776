#pragma once

#include <QWidget>
#include <optional>

namespace ravolin {

// The unread count badge: the count on a pill in the button colour, "99+" from 100 on;
// nothing at all (hidden, unnamed) for counts below 1.
class UnreadBadge final : public QWidget {
    Q_OBJECT
public:
    explicit UnreadBadge(int count, bool compact = false, QWidget* parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    void setCompact(bool compact);
    // Announced in place of the full count when given.
    void setSemanticLabel(std::optional<QString> label);

    // What a badge of count shows: empty below 1, "99+" from 100 on.
    static QString badgeText(int count);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void retranslate();

    int m_count;
    bool m_compact;
    std::optional<QString> m_semanticLabel;
    // The badge hid itself for a count below 1 (not hidden by its owner).
    bool m_hiddenForCount = false;
};

} // namespace ravolin
