#pragma once

namespace ravolin {

class FailureTexts;

// Adds how screens show the media failures: a photo that cannot be read.
void addMediaFailureTexts(FailureTexts& texts);

} // namespace ravolin
