#pragma once

#include "core/state/provider.h"

#include <QWidget>
#include <functional>

namespace ravolin {

// Makes the bell of the chats tab's narrow header, which counts and opens what needs the
// user's attention. The notifications feature stands above the chats tab: the app fills
// this in at start-up. Left empty, the header has no bell.
using ChatsHeaderBellFactory = std::function<QWidget*(QWidget* parent)>;

inline const Provider<ChatsHeaderBellFactory> chatsHeaderBellProvider{[](Ref&) { return ChatsHeaderBellFactory(); },
                                                                      "chatsHeaderBellProvider"};

} // namespace ravolin
