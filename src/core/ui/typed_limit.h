#pragma once

class QPlainTextEdit;

namespace ravolin {

// Stops typing in field at maxCharacters, counted as the user sees them (an accented
// letter or a modified emoji is one): a longer text, typed or pasted, is cut there.
// Runs before the field's other textChanged listeners that connect after it.
void limitTypedCharacters(QPlainTextEdit* field, int maxCharacters);

} // namespace ravolin
