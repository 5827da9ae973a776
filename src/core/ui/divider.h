#pragma once

#include <QWidget>

namespace ravolin {

// A 1 px line in the border colour, across its width.
class Divider final : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ravolin
