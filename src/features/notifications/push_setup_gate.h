#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QWidget;

namespace ravolin {

class AppLifecycle;
class ProviderContainer;

// Sits on the home of a signed-in user. When made, and each time the app comes back to
// the front, it clears the app icon's badge (the coming back also queues a push token
// sync); on its first showing and at every change of the app's language it creates the
// push notification channels again, named in the new language. The home draws as it
// would without it.
class PushSetupGate final : public QObject {
    Q_OBJECT
public:
    PushSetupGate(ProviderContainer& container, QWidget* home);

    // The app came back to the front.
    void onResume();
    // Clears the badge while a user is signed in; a failure is logged.
    void clearBadge();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Creates the channels unless they were made for the language shown now.
    void createChannels();

    ProviderContainer& m_container;
    QWidget* m_home;
    std::shared_ptr<AppLifecycle> m_lifecycle;
    // The word for "Messages" that the channels were last made with; empty before.
    QString m_channelWord;
};

} // namespace ravolin
