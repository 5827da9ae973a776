#include "features/calls/call_overlay_host.h"

#include "core/ui/modal_sheet.h"
#include "features/auth/data/session_controller.h"
#include "features/calls/call_overlay.h"
#include "features/calls/call_overlay_holder.h"
#include "features/calls/return_bar_inset.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>

namespace ravolin {

namespace {

// What a ringing call's view tells assistive technologies: an alert named by the text,
// shown with the view. Qt 6.4 has no call that announces, and its Linux bridge drops
// alert events, so the alert is a node of its own.
class CallAnnouncement final : public QWidget {
    Q_OBJECT
public:
    CallAnnouncement(const QString& text, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("callAnnouncement"));
        setAccessibleName(text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 1, 1);
    }
};

// The host for assistive technologies: its pages are left out while a call view shows,
// and so is whatever is hidden.
class OverlayHostAccessible final : public QAccessibleWidget {
public:
    explicit OverlayHostAccessible(CallOverlayHost* host) : QAccessibleWidget(host, QAccessible::Client) {}

    int childCount() const override { return int(reachable().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = reachable();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(reachable().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QList<QWidget*> reachable() const {
        const auto* host = static_cast<const CallOverlayHost*>(widget());
        QList<QWidget*> children;
        for (QObject* object : host->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || child->isHidden() || (host->isShowingCallView() && child == &host->pages())) {
                continue;
            }
            children << child;
        }
        return children;
    }
};

QAccessibleInterface* callOverlayAccessible(const QString&, QObject* object) {
    if (auto* host = qobject_cast<CallOverlayHost*>(object)) {
        return new OverlayHostAccessible(host);
    }
    if (auto* announcement = qobject_cast<CallAnnouncement*>(object)) {
        return new QAccessibleWidget(announcement, QAccessible::AlertMessage);
    }
    return nullptr;
}

// Hides widget now and deletes it once the event that replaced it is done: a view or a
// bar goes at the tap of its own button.
void letGo(QWidget* widget) {
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
}

// Whether popup was opened from inside window.
bool belongsTo(const QWidget* popup, const QWidget* window) {
    for (const QObject* owner = popup->parent(); owner; owner = owner->parent()) {
        if (owner == window) {
            return true;
        }
    }
    return false;
}

} // namespace

CallOverlayHost::CallOverlayHost(BackButtonDispatcher& back, QWidget* child, QWidget* parent)
    : ConsumerWidget(parent), m_back(back), m_pages(new ReturnBarInset(child, this)) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(callOverlayAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setObjectName(QStringLiteral("callOverlayHost"));
    m_overlay = new CallOverlay(*this);
    rebuildNow();
}

CallOverlayHost::~CallOverlayHost() = default;

void CallOverlayHost::setCallView(QWidget* view, const QString& announcement) {
    const bool appears = !m_callView && view;
    if (m_callView) {
        // The back reaches the pages again at once.
        qDeleteAll(m_callView->findChildren<CallOverlayHolder*>());
    }
    letGo(m_callView);
    m_callView = view;
    if (m_callView) {
        m_callView->setParent(this);
        m_callView->setGeometry(rect());
        // Exists as long as the view: every back goes to it while the view shows.
        new CallOverlayHolder(m_back, m_callView);
        m_callView->raise();
    }
    showCallView();
    if (appears) {
        QMetaObject::invokeMethod(this, [this, announcement] { appear(announcement); }, Qt::QueuedConnection);
    }
}

void CallOverlayHost::setReturnBar(QWidget* bar, int barHeight) {
    letGo(m_returnBar);
    m_returnBar = bar;
    m_barHeight = bar ? barHeight : 0;
    if (m_returnBar) {
        m_returnBar->setParent(this);
        m_returnBar->setGeometry(0, 0, width(), m_barHeight);
        m_returnBar->show();
    }
    m_pages->setBar(m_returnBar != nullptr, m_barHeight);
    if (m_callView) {
        m_callView->raise();
    }
}

void CallOverlayHost::rebuild() {
    m_signedIn = std::holds_alternative<SignedIn>(watch(sessionControllerProvider));
    m_overlay->setSignedIn(m_signedIn);
    showCallView();
}

void CallOverlayHost::resizeEvent(QResizeEvent*) {
    m_pages->setGeometry(rect());
    if (m_returnBar) {
        m_returnBar->setGeometry(0, 0, width(), m_barHeight);
    }
    if (m_callView) {
        m_callView->setGeometry(rect());
    }
}

void CallOverlayHost::showCallView() {
    if (m_callView) {
        m_callView->setVisible(m_signedIn);
    }
    // Disabled pages take no focus; the focused control among them passes it on.
    m_pages->setEnabled(!isShowingCallView());
}

void CallOverlayHost::appear(const QString& announcement) {
    if (!m_callView) {
        return;
    }
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window()) {
        focused->clearFocus();
    }
    closePopups();
    if (!announcement.isEmpty()) {
        (new CallAnnouncement(announcement, m_callView))->show();
    }
}

void CallOverlayHost::closePopups() {
    QWidget* top = window();
    while (ModalSheet* sheet = ModalSheet::current(this)) {
        sheet->finish(std::nullopt);
    }
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!belongsTo(popup, top)) {
            break;
        }
        popup->close();
    }
    for (QDialog* dialog : top->findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal) {
            dialog->reject();
        }
    }
}

} // namespace ravolin

#include "call_overlay_host.moc"
