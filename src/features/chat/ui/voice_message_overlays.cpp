/*
 * Keeps a player view over each placed voice message and gives all of them the same player. A
 * player must be set before place can show anything. Each call to place is one pass between
 * beginPlacing and endPlacing.
 */
#include "features/chat/ui/voice_message_overlays.h"

namespace ravolin {

void VoiceMessageOverlays::setPlayer(VoicePlayerController* player) {
    if (player == m_player) {
        return;
    }
    m_player = player;
    if (!player) {
        m_views.clear();
        return;
    }
    m_views.forEach([player](VoiceMessagePlayerView& view) { view.setPlayer(player); });
}

void VoiceMessageOverlays::place(const QList<Placement>& placements) {
    // The QPointer also becomes null when the player is destroyed, so its views are cleared here
    // too.
    if (!m_player) {
        m_views.clear();
        return;
    }
    m_views.beginPlacing();
    for (const Placement& placement : placements) {
        VoiceMessagePlayerView* view =
            m_views.place(placement.key, [&] { return new VoiceMessagePlayerView(placement.message, m_player, m_host); });
        // setMessage rebuilds the bubble, so an equal message is skipped.
        if (view->message() != placement.message) {
            view->setMessage(placement.message);
        }
        view->setColors(placement.colors);
        if (view->geometry() != placement.rect) {
            view->setGeometry(placement.rect);
        }
        view->setVisible(true);
    }
    m_views.endPlacing();
}

} // namespace ravolin
