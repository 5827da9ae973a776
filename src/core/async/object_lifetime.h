#pragma once

#include "core/async/lifetime.h"

class QObject;

namespace ravolin {

// The lifetime of an object that carries none of its own: the widget a free coroutine is
// given to show its question, sheet or snack bar on. It is cut when the object is
// destroyed, so such a coroutine awaits through it like a member coroutine through its
// owner's. Made on the first ask and kept as a hidden child of the object; UI thread only.
const Lifetime& lifetimeOf(QObject* object);

} // namespace ravolin
