#pragma once

#include "core/state/provider.h"
#include "features/calls/call_enums.h"

#include <QObject>
#include <QString>
#include <memory>

class QWidget;

namespace ravolin {

// What the call overlay takes of the group call and the views it lays over the app for
// it, from the group call's controller. changed() tells of every change.
class GroupCallOverlaySource : public QObject {
    Q_OBJECT
public:
    ~GroupCallOverlaySource() override = default;

    virtual GroupCallPhase phase() const = 0;
    virtual bool screenHidden() const = 0;
    virtual CallKind kind() const = 0;
    // The group room's name as stored, and who started the call; empty when not known.
    virtual QString roomName() const = 0;
    virtual QString starterName() const = 0;
    // Chooses how long the ended view stays.
    virtual void setAccessibleNavigation(bool on) = 0;

    // The views of a ringing group call and of the call, and the bar that brings a hidden
    // call screen back; each new, its parent given, for the overlay to place and delete.
    virtual QWidget* createIncomingView(QWidget* parent) = 0;
    virtual QWidget* createCallView(QWidget* parent) = 0;
    virtual QWidget* createReturnBar(QWidget* parent) = 0;

signals:
    void changed();
};

std::shared_ptr<GroupCallOverlaySource> createGroupCallOverlaySource(Ref& ref);

// The group call of the signed-in session as the overlay sees it; none while there is
// no group call controller.
inline const Provider<std::shared_ptr<GroupCallOverlaySource>> groupCallOverlaySourceProvider{
    createGroupCallOverlaySource, "groupCallOverlaySourceProvider"};

} // namespace ravolin
