#pragma once

#include <chrono>

namespace ravolin {

// The times one-to-one and group calls share, so that both kinds ring, miss and end alike.

// How long answering or joining waits for the chat socket to be online.
inline constexpr std::chrono::milliseconds kCallSocketWait{10'000};
// The first look at whether a ringing call went unanswered, and the looks after it.
inline constexpr std::chrono::milliseconds kFirstRingCheck{50'000};
inline constexpr std::chrono::milliseconds kRingCheckPeriod{10'000};
// Ringing this long, or longer, is a missed call.
inline constexpr std::chrono::milliseconds kMissedAfter{60'000};
// How long the ended view shows before the call goes back to idle; longer while the
// user moves by keyboard or assistive technology.
inline constexpr std::chrono::milliseconds kEndedView{4'000};
inline constexpr std::chrono::milliseconds kEndedViewAccessible{10'000};

} // namespace ravolin
