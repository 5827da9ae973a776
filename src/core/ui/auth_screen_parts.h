#pragma once

#include <QPushButton>
#include <functional>

namespace ravolin {

class FormErrorText;
class PrimaryActionButton;
class SubmitGuard;

// A text button of the auth pages, found by key.
QPushButton* makeTextButton(const QString& key, std::function<void()> onClick, QWidget* parent = nullptr);

// The primary button follows the guard: busy, and its retry countdown.
void showGuardOn(PrimaryActionButton* button, SubmitGuard& guard);

// The error line shows the guard's error text, and hides without one.
void showGuardError(FormErrorText* line, const SubmitGuard& guard);

} // namespace ravolin
