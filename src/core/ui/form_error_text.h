#pragma once

#include "core/ui/themed_text.h"

namespace ravolin {

// A form's error line in the error colour; assistive technology announces each new text.
class FormErrorText final : public ThemedText {
    Q_OBJECT
public:
    explicit FormErrorText(const QString& message = {}, QWidget* parent = nullptr);

    void setMessage(const QString& message);
};

} // namespace ravolin
