#pragma once

#include "core/state/consumer_widget.h"

#include <QMetaObject>
#include <memory>

namespace ravolin {

class CallController;

// A view of the one-to-one call: it rebuilds at each change of the call's controller
// and when its texts change. A subclass builds its children, then calls rebuildNow().
class DirectCallView : public ConsumerWidget {
    Q_OBJECT
public:
    ~DirectCallView() override;

protected:
    DirectCallView(std::shared_ptr<CallController> controller, QWidget* parent);

    const std::shared_ptr<CallController>& controller() const { return m_controller; }
    bool event(QEvent* event) override;

private:
    std::shared_ptr<CallController> m_controller;
    QMetaObject::Connection m_changes;
};

} // namespace ravolin
