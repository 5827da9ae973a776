/*
 * Sets up an AuthButton of the apple kind with its label, leading icon and press action;
 * AuthButton does the rest.
 */
#include "features/auth/ui/apple_sign_in_button.h"

namespace ravolin {

AppleSignInButton::AppleSignInButton(const QString& label, std::function<void()> action, QWidget* parent)
    : AuthButton(AuthButtonKind::apple, QStringLiteral("apple"), parent) {
    setLabel(label);
    setLeadingIcon(AppIcon::apple);
    setOnPressed(std::move(action));
}

} // namespace ravolin
