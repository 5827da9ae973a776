/*
 * Gives a legal page its text name and builds its web address from the configured base, the page's
 * path and a language query.
 */
#include "core/ui/legal_page.h"

#include "build_settings.h"
#include "core/util/build_setting.h"

#include <QUrlQuery>

namespace ravolin {

QString toString(LegalPage page) {
    return page == LegalPage::terms ? QStringLiteral("LegalPage.terms") : QStringLiteral("LegalPage.privacy");
}

QUrl legalPageUrl(LegalPage page, const QString& languageCode) {
    QUrl url(endpointSetting("WEB_BASE_URL", build::kWebBaseUrl, build::kReleaseBuild));
    // Replaces any path the configured base has, so the result's path starts at "/legal/".
    url.setPath(QStringLiteral("/legal/") + (page == LegalPage::terms ? QStringLiteral("terms") : QStringLiteral("privacy")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), languageCode == QStringLiteral("mn") ? QStringLiteral("mn") : QStringLiteral("en"));
    url.setQuery(query);
    return url;
}

} // namespace ravolin
