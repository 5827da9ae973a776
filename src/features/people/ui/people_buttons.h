#pragma once

#include "core/theme/app_style.h"
#include "core/ui/app_icon.h"

#include <QPushButton>
#include <optional>

namespace ravolin {

// A push button of the people screens in one of the app's variants, keyed, with an
// optional leading icon drawn in the button's text colour.
QPushButton* peopleButton(ButtonVariant variant, const QString& key, std::optional<AppIcon> icon = std::nullopt,
                          QWidget* parent = nullptr);

// Draws the button's icon again in its current text colour (after a theme change).
void refreshButtonIcon(QPushButton* button);

} // namespace ravolin
