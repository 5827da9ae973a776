/*
 * Declares the adapter that answers the overlay's questions from one group call controller and
 * relays that controller's changes from construction until destruction.
 */
#pragma once

#include "features/calls/group_call_overlay_source.h"

#include <QMetaObject>
#include <memory>

namespace ravolin {

class GroupCallController;

// The group call controller as the call overlay takes it, with the group call's views.
class GroupCallOverlay final : public GroupCallOverlaySource {
    Q_OBJECT
public:
    explicit GroupCallOverlay(std::shared_ptr<GroupCallController> controller);
    ~GroupCallOverlay() override;

    GroupCallPhase phase() const override;
    bool screenHidden() const override;
    CallKind kind() const override;
    QString roomName() const override;
    QString starterName() const override;
    void setAccessibleNavigation(bool on) override;
    QWidget* createIncomingView(QWidget* parent) override;
    QWidget* createCallView(QWidget* parent) override;
    QWidget* createReturnBar(QWidget* parent) override;

private:
    // Shared with the views created here, so it can outlive the adapter.
    std::shared_ptr<GroupCallController> m_controller;
    // The relay's handle, with which the destructor ends the relay although the controller may
    // live on.
    QMetaObject::Connection m_changes;
};

} // namespace ravolin
