#pragma once

#include <QString>
#include <QUrl>

namespace ravolin {

// The app's legal pages on the product's web host.
enum class LegalPage { terms, privacy };

// "LegalPage.terms" / "LegalPage.privacy".
QString toString(LegalPage page);

// The page's address: "/legal/" + its name on the web host, in Mongolian for the
// language code "mn" and in English otherwise.
QUrl legalPageUrl(LegalPage page, const QString& languageCode);

} // namespace ravolin
