/*
 * Ties a texts object to a widget tree: the constructor registers the scope for its host,
 * appLocalizationsOf looks it up from a widget, and setTexts swaps the texts and tells the
 * subtree. Neither the constructor nor setTexts accepts null, so texts() can dereference the
 * pointer.
 */
#include "core/l10n/localizations_scope.h"

#include "core/util/error.h"
#include "core/util/widget_scope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace ravolin {

LocalizationsScope::LocalizationsScope(QWidget* host, std::shared_ptr<const AppLocalizations> texts)
    : QObject(host), m_host(host), m_texts(std::move(texts)) {
    if (!m_texts) {
        throw StateError(QStringLiteral("LocalizationsScope needs texts"));
    }
    // Registered after the check, because a constructor that throws never runs its destructor and
    // the entry would stay behind.
    registerWidgetScope(host, this);
}

LocalizationsScope::~LocalizationsScope() {
    unregisterWidgetScope(this);
}

LocalizationsScope* LocalizationsScope::find(const QWidget* widget) {
    return findWidgetScope<LocalizationsScope>(widget);
}

void LocalizationsScope::setTexts(std::shared_ptr<const AppLocalizations> texts) {
    if (!texts) {
        throw StateError(QStringLiteral("LocalizationsScope needs texts"));
    }
    // Set before the events go out, so handlers that ask for the texts already get the new ones.
    m_texts = std::move(texts);
    if (!m_host) {
        return;
    }
    QList<QWidget*> widgets{m_host};
    widgets += m_host->findChildren<QWidget*>();
    // A handler may delete other widgets of the list; their QPointer turns null and they are
    // skipped.
    for (const QPointer<QWidget>& widget : QList<QPointer<QWidget>>(widgets.begin(), widgets.end())) {
        if (widget) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(widget, &change);
        }
    }
}

const AppLocalizations& appLocalizationsOf(const QWidget* widget) {
    if (const LocalizationsScope* scope = LocalizationsScope::find(widget)) {
        return scope->texts();
    }
    throw StateError(QStringLiteral("No AppLocalizations above this widget"));
}

} // namespace ravolin

namespace ravolin {

bool needsTexts(const QWidget* widget, const QEvent* event) {
    switch (event->type()) {
    case QEvent::LanguageChange:
    case QEvent::Show:
        return true;
    // Without a scope a lookup would throw, so an early polish is passed over and a later Show
    // picks the texts.
    case QEvent::Polish:
        return LocalizationsScope::find(widget) != nullptr;
    default:
        return false;
    }
}

QString localizedText(const QWidget* widget, const QString& english, const QString& mongolian) {
    return isMongolian(appLocalizationsOf(widget)) ? mongolian : english;
}

} // namespace ravolin
