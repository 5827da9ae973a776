#pragma once

#include <QWidget>
#include <memory>

namespace ravolin {

class CallControlButton;
class CallController;

// The controls of a one-to-one call: Mute and Speaker, for a video call the camera and
// its switch (which acts only while the camera is on), then End call; wrapped and
// centred. refresh() shows the controller's state.
class CallControls final : public QWidget {
    Q_OBJECT
public:
    // Between the buttons, and between wrapped rows.
    static constexpr int kSpacing = 16;
    static constexpr int kRowSpacing = 20;

    explicit CallControls(std::shared_ptr<CallController> controller, QWidget* parent = nullptr);

    void refresh();

private:
    std::shared_ptr<CallController> m_controller;
    CallControlButton* m_mute;
    CallControlButton* m_speaker;
    CallControlButton* m_camera;
    CallControlButton* m_switchCamera;
    CallControlButton* m_hangUp;
};

} // namespace ravolin
