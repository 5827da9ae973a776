#pragma once

#include "core/state/consumer_widget.h"
#include "features/calls/call_enums.h"
#include "features/chat/records/media_link.h"

#include <QList>
#include <QMetaObject>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <optional>

namespace ravolin {

class CachedImageLoader;
class CallVideoView;
class GroupCallController;
class ProfileAvatar;
class RtcVideoRenderer;
class ThemedText;

// A view of the group call: it rebuilds at each change of the call's controller and
// when its texts change. A subclass builds its children, then calls rebuildNow().
class GroupCallViewBase : public ConsumerWidget {
    Q_OBJECT
public:
    ~GroupCallViewBase() override;

protected:
    GroupCallViewBase(std::shared_ptr<GroupCallController> controller, QWidget* parent);

    const std::shared_ptr<GroupCallController>& controller() const { return m_controller; }
    bool event(QEvent* event) override;

private:
    std::shared_ptr<GroupCallController> m_controller;
    QMetaObject::Connection m_changes;
};

// The group's avatar in a halo: the room's photo when the room is known, else the
// initials of the call's title.
class GroupCallHalo final : public QWidget {
    Q_OBJECT
public:
    GroupCallHalo(std::shared_ptr<CachedImageLoader> images, QWidget* parent = nullptr);

    void setGroup(qint64 roomId, const QString& title, const std::optional<MediaLink>& photo);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProfileAvatar* m_avatar;
};

// Columns and rows of the grid of tiles: one tile alone, two stacked, three or four in
// two columns of two rows, five or more in two columns of three rows.
struct GroupGridShape {
    int columns = 1;
    int rows = 1;
    int cells() const { return columns * rows; }
};
GroupGridShape groupGridShape(int tiles);
// Where each tile goes in area, in order; tiles beyond the shape's cells get none. The
// rows share the height, and an odd last tile sits centred in its row.
QList<QRect> groupGridCells(int tiles, const QSize& area);

// The avatar of a tile without a picture: centred, 0.42 of the shorter side within 40 …
// 112; a tile lower than 200 keeps room above it and for the name tag below it.
QRect groupTileAvatarRect(const QSize& tile);

// One participant's tile: the camera's picture or an avatar, a name tag with the muted
// mark, the link's state, and a frame that lights up while the participant speaks. One
// node for assistive technologies.
class GroupCallTile final : public QWidget {
    Q_OBJECT
public:
    // Below this height the link's state shows as an icon, not a text.
    static constexpr int kCompactHeight = 120;

    struct Content {
        QString name;
        bool muted = false;
        bool speaking = false;
        // The picture to show: none shows the avatar.
        RtcVideoRenderer* video = nullptr;
        bool mirrored = false;
        // None while the link is connected (and for my own tile).
        std::optional<QString> linkText;
        bool failed = false;
        qint64 avatarNumber = 0;
        QString avatarName;
        std::optional<MediaLink> photo;
    };

    GroupCallTile(std::shared_ptr<CachedImageLoader> images, QWidget* parent = nullptr);

    void show(const Content& content);
    const Content& content() const { return m_content; }
    // What assistive technologies read.
    QString accessibleLabel() const;
    bool showsVideo() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class NameTag;
    class LinkState;

    void place();

    Content m_content;
    CallVideoView* m_video;
    ProfileAvatar* m_avatar;
    NameTag* m_tag;
    LinkState* m_state;
    // 0: idle, 1: speaking; it moves over the frame's change. A child of the tile.
    QVariantAnimation m_light;
};

} // namespace ravolin
