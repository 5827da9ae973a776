#pragma once

#include "features/calls/group_call_parts.h"

#include <QAbstractButton>
#include <QHash>
#include <memory>

class QVBoxLayout;

namespace ravolin {

class CallClock;
class CallControlButton;
class GroupCallTile;
class ThemedText;

// The button that hides the group call screen (key "groupCallHide"): a chevron in a
// 48 px circle, which acts only in the call itself.
class GroupCallHideButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit GroupCallHideButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kSide = 48;
};

// How many are in the call out of how many may be (key "groupCallCount"), in a pill with
// the people icon, in figures of one width.
class GroupCallCount final : public QWidget {
    Q_OBJECT
public:
    explicit GroupCallCount(QWidget* parent = nullptr);

    void setCount(qint64 participants, qint64 maximum);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The top of the group call screen: the hide button, the group's title over the status
// (key "groupCallStatus") or, once someone is linked, the clock (key "groupCallClock"),
// and how many are in the call.
class GroupCallTopBar final : public GroupCallViewBase {
    Q_OBJECT
public:
    explicit GroupCallTopBar(std::shared_ptr<GroupCallController> controller, QWidget* parent = nullptr);

protected:
    void rebuild() override;

private:
    GroupCallHideButton* m_hide;
    ThemedText* m_title;
    ThemedText* m_status;
    CallClock* m_clock = nullptr;
    GroupCallCount* m_count;
    QVBoxLayout* m_column;
};

// The participants' tiles (key "groupCallGrid"): mine first, then one per link in the
// order they joined; at most six show.
class GroupCallGrid final : public GroupCallViewBase {
    Q_OBJECT
public:
    explicit GroupCallGrid(std::shared_ptr<GroupCallController> controller, QWidget* parent = nullptr);

    // The tiles in their order, the ones that do not fit included.
    QList<GroupCallTile*> tiles() const;

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    std::shared_ptr<CachedImageLoader> m_images;
    GroupCallTile* m_mine;
    QHash<qint64, GroupCallTile*> m_others;
    QList<GroupCallTile*> m_order;
};

// Mute, the camera (a voice call's too), its switch while it is on (always shown in a
// video call), the speaker and Leave.
class GroupCallControls final : public GroupCallViewBase {
    Q_OBJECT
public:
    explicit GroupCallControls(std::shared_ptr<GroupCallController> controller, QWidget* parent = nullptr);

protected:
    void rebuild() override;

private:
    CallControlButton* m_mute;
    CallControlButton* m_camera;
    CallControlButton* m_switchCamera;
    CallControlButton* m_speaker;
    CallControlButton* m_leave;
};

// The group call screen (key "groupCallScreen") while joining, in the call and in the
// ended view (key "groupCallEnded"). While it shows, the controller samples who speaks.
class GroupCallView final : public GroupCallViewBase {
    Q_OBJECT
public:
    GroupCallView(std::shared_ptr<GroupCallController> controller, QWidget* parent);
    ~GroupCallView() override;

    GroupCallGrid* grid() const { return m_grid; }

protected:
    void rebuild() override;

private:
    QWidget* m_live;
    GroupCallTopBar* m_topBar;
    GroupCallGrid* m_grid;
    GroupCallControls* m_controls;
    QWidget* m_ended;
    GroupCallHalo* m_endedHalo;
    ThemedText* m_endedTitle;
    ThemedText* m_endedStatus;
};

// The app's own view of a ringing group call (key "groupIncomingCall"): the group, who
// is calling and how, over Decline and Join.
class GroupIncomingCallView final : public GroupCallViewBase {
    Q_OBJECT
public:
    GroupIncomingCallView(std::shared_ptr<GroupCallController> controller, QWidget* parent);

protected:
    void rebuild() override;

private:
    GroupCallHalo* m_halo;
    ThemedText* m_title;
    ThemedText* m_starter;
    ThemedText* m_status;
    CallControlButton* m_decline;
    CallControlButton* m_accept;
};

// The strip over the app that brings a hidden group call screen back (key
// "groupCallReturnBar"): "Return to call" and the group's name. One button.
class ReturnToCallBar final : public QAbstractButton {
    Q_OBJECT
public:
    ReturnToCallBar(std::shared_ptr<GroupCallController> controller, QWidget* parent);
    ~ReturnToCallBar() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();

    std::shared_ptr<GroupCallController> m_controller;
    QMetaObject::Connection m_changes;
};

} // namespace ravolin
