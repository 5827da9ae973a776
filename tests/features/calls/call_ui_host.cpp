#include "call_ui_host.h"

#include "core/async/microtask.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_scope.h"
#include "support/app_look.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin::test {

QImage cameraPicture(QColor wall, QColor shirt, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn at 1280 x 720.
    painter.scale(size.width() / 1280.0, size.height() / 720.0);
    // From here on the coordinates are those of the large picture, whatever the size asked for: at
    // 640 x 360 both factors are 0.5 and the 480 wide shirt comes out 240 wide.
    QLinearGradient light(0, 0, 1280, 720);
    light.setColorAt(0, wall.lighter(130));
    light.setColorAt(1, wall.darker(140));
    painter.fillRect(QRectF(0, 0, 1280, 720), light);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shirt);
    // The ellipse reaches down to 470 + 420 = 890, past the lower edge at 720, so only its upper
    // part shows, as shoulders would.
    painter.drawEllipse(QRectF(400, 470, 480, 420));
    painter.setBrush(QColor(0xd9, 0xa8, 0x84));
    painter.drawEllipse(QRectF(540, 170, 200, 250));
    return picture;
}

SessionState SignedInSession::build() {
    UserAccount account;
    account.id = 1;
    account.displayName = QStringLiteral("Me");
    return SignedIn{account};
}

namespace {

QWidget* namedView(const QString& name, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(name);
    // A plain child widget paints no background of its own, and what lies below would show
    // through.
    view->setAutoFillBackground(true);
    return view;
}

} // namespace

QWidget* StandInGroupCall::createIncomingView(QWidget* parent) {
    return namedView(QStringLiteral("groupIncomingCall"), parent);
}

QWidget* StandInGroupCall::createCallView(QWidget* parent) {
    return namedView(QStringLiteral("groupCallScreen"), parent);
}

QWidget* StandInGroupCall::createReturnBar(QWidget* parent) {
    auto* bar = new QPushButton(QStringLiteral("Return to call"), parent);
    bar->setObjectName(QStringLiteral("groupCallReturnBar"));
    // Keeps the phase and only brings the screen back. With this as the context, the connection
    // ends when the source is deleted, even if the bar lives on.
    QObject::connect(bar, &QPushButton::clicked, this, [this] { set(m_phase, false); });
    return bar;
}

// Both values are stored before the signal goes out, so a listener that reads them back sees the
// new pair.
void StandInGroupCall::set(GroupCallPhase phase, bool hidden) {
    m_phase = phase;
    m_hidden = hidden;
    emit changed();
}

CallUiHost::CallUiHost(Options options) {
    installAppLook();
    m_scope = std::make_unique<ProviderScope>(options.overrides);
    m_root = new QWidget;
    new ThemeScope(m_root, options.dark ? AppTheme::dark() : AppTheme::light());
    std::shared_ptr<const AppLocalizations> texts;
    if (options.mongolian) {
        texts = std::make_shared<AppLocalizationsMn>();
    } else {
        texts = std::make_shared<AppLocalizationsEn>();
    }
    new LocalizationsScope(m_root, texts);
    m_root->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scope->setChild(m_root);
    m_scope->resize(options.size);
    m_scope->show();
    QApplication::setActiveWindow(m_scope.get());
    settle();
}

CallUiHost::~CallUiHost() {
    // The window goes first, and the settling then carries out deletions it left queued; settle
    // uses no member, so it can run without the window.
    m_scope.reset();
    settle();
}

void CallUiHost::show(QWidget* widget) {
    m_root->layout()->addWidget(widget);
    widget->show();
    settle();
}

bool CallUiHost::click(const QString& key) {
    QWidget* target = shown(key);
    if (!target) {
        return false;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    settle();
    return true;
}

void CallUiHost::settle() {
    // One round can queue work for the next, such as a microtask that posts an event whose handler
    // calls deleteLater. Deferred deletions are sent explicitly because processEvents alone does
    // not carry them out here. Three rounds are a fixed limit, so a longer chain is not followed
    // to its end.
    for (int round = 0; round < 3; ++round) {
        drainMicrotasks();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QString CallUiHost::screenshot(const QString& name) {
    settle();
    const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    m_scope->grab().save(path);
    return path;
}

QList<ScreenshotLook> screenshotLooks(const std::vector<Override>& overrides) {
    QList<ScreenshotLook> looks;
    // Two sizes, two themes and two languages make eight looks; the first is named
    // "1280x800-light-en".
    for (const QSize size : {QSize(1280, 800), QSize(420, 600)}) {
        for (const bool dark : {false, true}) {
            for (const bool mongolian : {false, true}) {
                CallUiHost::Options options;
                options.size = size;
                options.dark = dark;
                options.mongolian = mongolian;
                options.overrides = overrides;
                looks << ScreenshotLook{options, QStringLiteral("%1x%2-%3-%4")
                                                     .arg(size.width())
                                                     .arg(size.height())
                                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                          mongolian ? QStringLiteral("mn") : QStringLiteral("en"))};
            }
        }
    }
    return looks;
}

} // namespace ravolin::test
