#include "features/chat/ui/voice_message_overlays.h"


#include <QSet>

namespace ravolin {

VoiceMessageOverlays::~VoiceMessageOverlays() {
    clear();
}

void VoiceMessageOverlays::clear() {
    for (const auto& view : std::as_const(m_views)) {
        delete view.data();
    }
    m_views.clear();
}

void VoiceMessageOverlays::setPlayer(VoicePlayerController* player) {
    if (player == m_player) {
        return;
    }
    m_player = player;
    if (!player) {
        clear();
        return;
    }
    for (const auto& view : std::as_const(m_views)) {
        if (view) {
            view->setPlayer(player);
        }
    }
}

void VoiceMessageOverlays::place(const QList<Placement>& placements) {
    if (!m_player) {
        clear();
        return;
    }
    QSet<QString> placed;
    for (const Placement& placement : placements) {
        placed.insert(placement.key);
        QPointer<VoiceMessagePlayerView>& view = m_views[placement.key];
        if (!view) {
            view = new VoiceMessagePlayerView(placement.message, m_player, m_host);
        } else if (view->message() != placement.message) {
            view->setMessage(placement.message);
        }
        view->setColors(placement.colors);
        if (view->geometry() != placement.rect) {
            view->setGeometry(placement.rect);
        }
        view->setVisible(true);
    }
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!placed.contains(it.key()) || !it.value()) {
            delete it.value().data();
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace ravolin
