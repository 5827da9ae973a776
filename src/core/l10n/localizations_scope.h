#pragma once

#include "core/l10n/app_localizations.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QEvent;
class QWidget;

namespace ravolin {

// Carries the active texts for a widget and everything below it. Changing them sends
// QEvent::LanguageChange to every widget of the subtree, so that each control shows
// its texts again in the new language.
class LocalizationsScope final : public QObject {
    Q_OBJECT
public:
    LocalizationsScope(QWidget* host, std::shared_ptr<const AppLocalizations> texts);
    ~LocalizationsScope() override;

    // The nearest scope at widget or above it, or null.
    static LocalizationsScope* find(const QWidget* widget);

    const AppLocalizations& texts() const { return *m_texts; }
    void setTexts(std::shared_ptr<const AppLocalizations> texts);

private:
    QPointer<QWidget> m_host;
    std::shared_ptr<const AppLocalizations> m_texts;
};

// The active texts at widget. Every control lives below a scope; asking where there is
// none is a programming error and fails with a StateError.
const AppLocalizations& appLocalizationsOf(const QWidget* widget);

// Whether a control should pick its texts again on event: when the language changes,
// when it shows, and when it is polished inside a tree that carries texts (a control
// may be polished before it has been put in its place).
bool needsTexts(const QWidget* widget, const QEvent* event);

// The Mongolian text when the active texts at widget are Mongolian, else the English one.
QString localizedText(const QWidget* widget, const QString& english, const QString& mongolian);

} // namespace ravolin
