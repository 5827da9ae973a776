#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/chat_colors.h"
#include "features/chat/ui/message_row_layout.h"

#include <QImage>
#include <functional>

class QPainter;

namespace ravolin {

// What painting a row needs besides its layout: the theme's colours, the sender photos
// loaded so far, and the row's passing state (a swipe under way, a highlight fading).
struct MessagePaintContext {
    const AppPalette* palette = nullptr;
    const ChatColors* chat = nullptr;
    const ColorScheme* scheme = nullptr;
    const MessageFonts* fonts = nullptr;
    // The photo of a media link when it has loaded (null otherwise).
    std::function<const QImage*(const MediaLink& link)> photo;
};

// How far along a row's changing look is: the swipe offset in px, and the highlight from
// 0 (normal) to 1 (highlighted).
struct MessageRowMotion {
    qreal swipe = 0;
    qreal highlight = 0;
};

// Paints the row whose layout starts at origin.
void paintMessageRow(QPainter& painter, const MessageRowLayout& layout, const MessageRow& row, const QPointF& origin,
                     const MessagePaintContext& context, const MessageRowMotion& motion = {});

} // namespace ravolin
