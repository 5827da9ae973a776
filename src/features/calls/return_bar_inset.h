#pragma once

#include <QWidget>

namespace ravolin {

// Holds the app's pages; while the return bar shows above them, the pages start below
// it. The desktop has no top inset that the pages would add again.
class ReturnBarInset final : public QWidget {
    Q_OBJECT
public:
    explicit ReturnBarInset(QWidget* child, QWidget* parent = nullptr);

    void setBar(bool showBar, int barHeight);
    QWidget* child() const { return m_child; }
    int inset() const { return m_inset; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* m_child;
    int m_inset = 0;
};

} // namespace ravolin
