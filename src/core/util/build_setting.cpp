#include "core/util/build_setting.h"

namespace ravolin {

QString buildSetting(const char* name, const char* builtIn) {
    const QByteArray fromEnvironment = qgetenv(name);
    return fromEnvironment.isEmpty() ? QString::fromUtf8(builtIn) : QString::fromUtf8(fromEnvironment);
}

} // namespace ravolin
