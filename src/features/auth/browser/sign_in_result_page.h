#pragma once

#include <QByteArray>

namespace ravolin {

// The page the browser shows once it has handed the sign-in back to the app: a short
// note, in Mongolian and English, that the user can return to the app, or that the
// sign-in was cancelled. UTF-8 HTML.
QByteArray signInResultPage(bool signedIn);

} // namespace ravolin
