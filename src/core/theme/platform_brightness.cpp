/*
 * Works out whether the desktop is light or dark from the portal's preference and the application
 * palette, and sets the state again when either changes. The first build() installs the palette
 * watch and starts followPortal() without waiting for it, so the palette decides until the portal
 * has answered. current() is where the two sources are ranked.
 */
#include "core/theme/platform_brightness.h"

#include "core/async/detach.h"
#include "core/async/worker_pool.h"

#include <QCoreApplication>
#include <QEvent>

namespace ravolin {

namespace {

// Runs a callback whenever the application's palette changes.
class PaletteChangeWatch final : public QObject {
public:
    explicit PaletteChangeWatch(std::function<void()> onChange) : m_onChange(std::move(onChange)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application object sees the events of other objects too, hence the check
        // on watched.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
            m_onChange();
        }
        return false;
    }

private:
    std::function<void()> m_onChange;
};

} // namespace

PlatformBrightnessNotifier::PlatformBrightnessNotifier() = default;
PlatformBrightnessNotifier::~PlatformBrightnessNotifier() = default;

Brightness PlatformBrightnessNotifier::build() {
    // build() may run again; the flag keeps a rebuild from adding a second watch and portal.
    if (!m_started) {
        m_started = true;
        m_paletteWatch = std::make_unique<PaletteChangeWatch>([this] { setState(current()); });
        detach(followPortal(ref().read(colorSchemePortalServiceProvider)), QStringLiteral("desktop colour scheme not followed"));
    }
    return current();
}

QCoro::Task<> PlatformBrightnessNotifier::followPortal(QString service) {
    // The first use of the session bus connects and authenticates: not on the UI thread.
    const QDBusConnection bus = co_await lifetime().guard(runOnWorker([] { return QDBusConnection::sessionBus(); }));
    if (!bus.isConnected()) {
        co_return;
    }
    m_portal = std::make_unique<ColorSchemePortal>(bus, service);
    // The portal is also the connection's context, so the lambda goes when the portal does.
    QObject::connect(m_portal.get(), &ColorSchemePortal::preferenceChanged, m_portal.get(), [this] { setState(current()); });
}

Brightness PlatformBrightnessNotifier::current() const {
    // No portal, no answer yet and no stated preference all end at the palette's brightness.
    switch (m_portal && m_portal->preference() ? *m_portal->preference() : ColorSchemePreference::noPreference) {
    case ColorSchemePreference::dark: return Brightness::dark;
    case ColorSchemePreference::light: return Brightness::light;
    case ColorSchemePreference::noPreference: break;
    }
    return platformBrightness();
}

} // namespace ravolin
