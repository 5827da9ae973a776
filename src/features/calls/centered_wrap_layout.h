#pragma once

#include <QLayout>
#include <QList>

namespace ravolin {

// Lays its widgets out in rows, left to right, each row centred, wrapping to a new row
// where the width runs out; hidden widgets take no place. The call screens' controls.
class CenteredWrapLayout final : public QLayout {
public:
    CenteredWrapLayout(int spacing, int rowSpacing, QWidget* parent = nullptr);
    ~CenteredWrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays out in rect (or only measures) and answers the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_rowSpacing;
};

} // namespace ravolin
