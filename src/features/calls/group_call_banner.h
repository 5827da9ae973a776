#pragma once

#include "features/calls/chat_call_action.h"

#include <QWidget>

class QGridLayout;
class QPushButton;

namespace ravolin {

class AppIconView;
class AppLocalizations;
class ThemedText;

// The strip at the top of a group room while its call is live (key "groupCallBanner"):
// the call's kind and how many take part, and what I can do about it: "Return to call"
// while I am in it with its screen hidden, "Join" while there is room, else the note that
// the call is full. The button moves under the texts when the strip is narrow. Hidden
// while the room has no live call.
class GroupCallBanner final : public QWidget {
    Q_OBJECT
public:
    explicit GroupCallBanner(QWidget* parent = nullptr);

    void setRoom(const AppLocalizations& texts, const ChatRoom& room, const CallStartContext& context);

    ThemedText* title() const { return m_title; }
    ThemedText* note() const { return m_note; }
    // "groupCallJoin" or "groupCallReturn" by key; hidden when neither shows.
    QPushButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButton();

    AppIconView* m_icon;
    ThemedText* m_title;
    ThemedText* m_note;
    QPushButton* m_button;
    QGridLayout* m_grid;
    std::function<void()> m_onButton;
    bool m_buttonBelow = false;
};

} // namespace ravolin
