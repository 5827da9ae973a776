#pragma once

#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace ravolin {

class RvIconButton;
class ThemedText;

// The bar at the top of a people page: a back button, the title and, at its end, the
// page's own controls.
class PeoplePageBar final : public QWidget {
    Q_OBJECT
public:
    PeoplePageBar(const QString& keyPrefix, std::function<void()> onBack, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void addTrailing(QWidget* control);
    RvIconButton* backButton() const { return m_back; }
    ThemedText* titleLabel() const { return m_title; }

protected:
    bool event(QEvent* event) override;

private:
    RvIconButton* m_back;
    ThemedText* m_title;
    QHBoxLayout* m_row;
};

} // namespace ravolin
