#include "features/notifications/devices_api.h"

#include <QJsonArray>

namespace ravolin {

namespace {

using namespace Qt::StringLiterals;

const QString kDevicesPath = u"/v1/devices"_s;

} // namespace

QCoro::Task<> DevicesApi::registerToken(QString token, QString platform, std::optional<QString> kind) const {
    QJsonObject body{{u"token"_s, token}, {u"platform"_s, platform}, {u"caps"_s, QJsonArray{u"GROUP_CALLS"_s}}};
    if (kind) {
        body.insert(u"kind"_s, *kind);
    }
    co_await m_api->put(kDevicesPath, body);
}

QCoro::Task<> DevicesApi::unregisterToken(QString token) const {
    co_await m_api->deleteResource(kDevicesPath, QJsonObject{{u"token"_s, token}});
}

} // namespace ravolin
