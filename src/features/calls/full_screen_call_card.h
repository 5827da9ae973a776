#pragma once

#include "core/state/consumer_widget.h"

class QPushButton;

namespace ravolin {

class CardBox;
class ThemedText;

// A card asking the user to allow full-screen call notifications, with "Allow" (key
// "allowFullScreen"), which asks the platform's call list to open that setting. It takes
// no space until it is made visible; the desktop has no such setting, so nothing does.
class FullScreenCallCard final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit FullScreenCallCard(QWidget* parent);

    void setCardVisible(bool visible);
    bool isCardVisible() const { return m_visible; }

protected:
    void rebuild() override {}
    bool event(QEvent* event) override;

private:
    void allow();

    bool m_visible = false;
    CardBox* m_card;
    ThemedText* m_message;
    QPushButton* m_allow;
};

} // namespace ravolin
