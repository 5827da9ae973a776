#pragma once

#include <QString>
#include <optional>

namespace ravolin {

// The tab a profile shows under its header.
enum class ProfileTab { posts, media, about };

// "ProfileTab." followed by the value's name.
QString toString(ProfileTab tab);
// The value's name: "posts", "media" or "about", as a location's "tab" spells it.
QString nameOf(ProfileTab tab);
// The tab whose name is exactly text, else none.
std::optional<ProfileTab> profileTabNamed(const QString& text);

} // namespace ravolin
