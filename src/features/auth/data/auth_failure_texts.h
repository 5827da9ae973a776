#pragma once

namespace ravolin {

class FailureTexts;

// Adds how screens show an AuthFailure: its text by its code, and the wait of a rate limit.
void addAuthFailureTexts(FailureTexts& texts);

} // namespace ravolin
