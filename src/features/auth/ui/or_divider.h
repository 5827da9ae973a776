#pragma once

#include <QWidget>

namespace ravolin {

class ThemedText;

// A rule, the word "or", and another rule, between the e-mail form and the other ways in.
class OrDivider final : public QWidget {
    Q_OBJECT
public:
    explicit OrDivider(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ThemedText* m_word;
};

} // namespace ravolin
