#pragma once

#include "calls/calls_area.h"

#include <QJsonObject>

namespace ravolin::testbackend {

// The "ice" object of a call response: the servers, their credential, a day's lifetime
// and, when set, the policy.
QJsonObject iceJsonOf(const CallIceSettings& ice);

} // namespace ravolin::testbackend
