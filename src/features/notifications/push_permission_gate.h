#pragma once

#include "core/async/lifetime.h"

#include <QCoroTask>
#include <QObject>

class QWidget;

namespace ravolin {

class ProviderContainer;

// Sits on the chats tab and makes the first-run push permission request once the tab
// has first been shown: on the turn after its first frame, and only while it still
// shows. A granted request registers the signed-in user's push token. The tab draws as
// it would without it.
class PushPermissionGate final : public QObject {
    Q_OBJECT
public:
    PushPermissionGate(ProviderContainer& container, QWidget* content);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void afterFirstFrame();
    QCoro::Task<> askOnce();

    ProviderContainer& m_container;
    QWidget* m_content;
    bool m_shown = false;
    Lifetime m_lifetime;
};

} // namespace ravolin
