#pragma once

#include "core/state/override.h"

#include <memory>
#include <vector>

namespace ravolin {

class KeyValueStore;
class PluginRegistry;

// The whole override list of the desktop start, in order: first the entries that
// need the opened key-value store, then wiringOverrides(), then desktopOverrides().
// Every replaceable service gets its desktop variant here and nowhere else.
std::vector<Override> startupOverrides(std::shared_ptr<KeyValueStore> store, const PluginRegistry& plugins);

// How the app joins what core asks for to what the app and its features give: the
// router behind the screens' navigation, the auth feature's token store behind the API
// client, the API base URL, checked when the client is made, and the sign-out wipe's
// steps over the features above accounts.
std::vector<Override> wiringOverrides();

// The desktop variants of the replaceable services; platform services come from the
// host's plug-ins.
std::vector<Override> desktopOverrides(const PluginRegistry& plugins);

} // namespace ravolin
