#include "app/router/route_parameters.h"

namespace ravolin {

QString toString(ProfileTab tab) {
    switch (tab) {
    case ProfileTab::posts:
        return QStringLiteral("ProfileTab.posts");
    case ProfileTab::media:
        return QStringLiteral("ProfileTab.media");
    case ProfileTab::about:
        return QStringLiteral("ProfileTab.about");
    }
    return QStringLiteral("ProfileTab.unknown");
}

std::optional<qint64> optionalIntParameter(const RouteState& state, const QString& name) {
    const std::optional<QString> text = state.queryParameter(name);
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 intParameter(const RouteState& state, const QString& name, qint64 fallback) {
    return optionalIntParameter(state, name).value_or(fallback);
}

std::optional<ProfileTab> profileTabParameter(const RouteState& state, const QString& name) {
    const QString text = state.queryParameter(name).value_or(QString());
    for (const ProfileTab tab : {ProfileTab::posts, ProfileTab::media, ProfileTab::about}) {
        if (text == toString(tab).section(QLatin1Char('.'), 1)) {
            return tab;
        }
    }
    return std::nullopt;
}

} // namespace ravolin
