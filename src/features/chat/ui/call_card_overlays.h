#pragma once

#include "features/calls/call_enums.h"
#include "features/chat/ui/call_event_card.h"
#include "features/chat/ui/keyed_overlay_views.h"

#include <QList>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace ravolin {

// What a call card's button runs for a call of a kind; none while a call is going on,
// which shows the button disabled.
using CallCardAction = std::function<std::function<void()>(CallKind kind)>;

// The live part of one painted call card: a widget over the card that bears its key and
// reads its title and line as one, and the card's button ("callCardAgain": "Call back"
// for a missed call, else "Call again"), so that both take focus and have names.
class CallCardView final : public QWidget {
    Q_OBJECT
public:
    CallCardView(const CallCardRow& card, QWidget* parent);

    const CallCardRow& card() const { return m_card; }
    void setCard(const CallCardRow& card);
    // Where the button goes inside the view; none: the card offers no call.
    void setActionRect(const std::optional<QRect>& rect);
    void setAction(const CallCardAction& action);
    QPushButton* button() const { return m_button; }

protected:
    bool event(QEvent* event) override;

private:
    void showTexts();

    CallCardRow m_card;
    CallCardAction m_action;
    QPushButton* m_button;
};

// The call cards in sight of a painted list, as views laid over it: the list paints the
// cards and says where they are; a card that stays in sight keeps its view.
class CallCardOverlays {
public:
    struct Placement {
        QString rowKey;
        CallCardRow card;
        QRect rect;
        // The button's strip inside rect.
        std::optional<QRect> action;
    };

    explicit CallCardOverlays(QWidget* host) : m_host(host) {}

    void setAction(CallCardAction action);
    // Shows a view at each placement, reusing the one of the same row; the views of rows
    // no longer placed go.
    void place(const QList<Placement>& placements);

    CallCardView* viewOf(const QString& rowKey) const { return m_views.viewOf(rowKey); }

private:
    QWidget* m_host;
    CallCardAction m_action;
    KeyedOverlayViews<CallCardView> m_views;
};

} // namespace ravolin
