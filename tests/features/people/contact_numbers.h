#pragma once

#include <QString>

namespace ravolin::test {

// The national number of contact i: 8 digits from 50000000 on.
inline QString national(int i) {
    return QString::number(50000000 + i);
}

// The number of contact i as the app sends it once normalised: "+976" and the national one.
inline QString international(int i) {
    return QStringLiteral("+976") + national(i);
}

} // namespace ravolin::test
