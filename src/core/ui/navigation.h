#pragma once

#include "core/async/completer.h"
#include "core/state/provider.h"

#include <QString>
#include <any>
#include <functional>

namespace ravolin {

// How the screens of a feature move to another page. The app's router does it; start-up
// puts it in.
struct Navigation {
    // Shows location's page in place of the pages of its stack.
    std::function<void(const QString& location)> go;
    // Puts location's page on top of its stack.
    std::function<void(const QString& location)> push;
    // Closes the top page of the innermost stack that has more than one; false when
    // there is none.
    std::function<bool()> pop;
    // Whether pop() would close a page.
    std::function<bool()> canPop;
    // go, with an object for the page location opens (a User for a profile page).
    std::function<void(const QString& location, std::any extra)> goWith;
    // push, with an object for the page; the future completes once that page has left its
    // stack.
    std::function<SharedFuture<void>(const QString& location, std::any extra)> pushWith;
};

inline const Provider<Navigation> navigationProvider = Provider<Navigation>::mustBeOverridden("navigationProvider");

} // namespace ravolin
