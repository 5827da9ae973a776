#pragma once

#include "core/ui/auth_button.h"

namespace ravolin {

// "Sign in with Apple": key "apple", the Apple mark before the label; black with white
// content under a light theme, white with black content under a dark one. Without an
// action it is disabled.
class AppleSignInButton final : public AuthButton {
    Q_OBJECT
public:
    explicit AppleSignInButton(const QString& label, std::function<void()> action = {}, QWidget* parent = nullptr);
};

} // namespace ravolin
