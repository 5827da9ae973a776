#pragma once

#include <QString>
#include <QUrlQuery>

namespace ravolin {

// The "error" parameter of a redirect that brought no answer, made safe for a log line
// (loggableText), or fallback when there is none. Whoever can reach the loopback port
// chooses this text.
QString redirectErrorText(const QUrlQuery& redirect, const QString& fallback);

} // namespace ravolin
