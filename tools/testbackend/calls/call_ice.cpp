/*
 * Turns ICE settings into the JSON that call responses carry, leaving "policy" out altogether,
 * rather than sending null, when none is set.
 */
#include "calls/call_ice.h"

#include <QJsonArray>

namespace ravolin::testbackend {

using namespace Qt::StringLiterals;

QJsonObject iceJsonOf(const CallIceSettings& ice) {
    QJsonObject json{{u"urls"_s, QJsonArray::fromStringList(ice.urls)},
                     {u"username"_s, ice.username},
                     {u"credential"_s, ice.credential},
                     {u"ttl"_s, 86400}};
    if (ice.policy) {
        json.insert(u"policy"_s, *ice.policy);
    }
    return json;
}

} // namespace ravolin::testbackend
