#pragma once

#include "core/ui/tap_target.h"

#include <QImage>

namespace ravolin {

// A round photo of a group being made: the chosen photo, or an add-photo sign on the
// field colour. Drawn at half strength while it takes no taps.
class GroupPhotoButton final : public TapTarget {
    Q_OBJECT
public:
    explicit GroupPhotoButton(int diameter, QWidget* parent = nullptr);

    void setPhoto(const QImage& photo);
    bool hasPhoto() const { return !m_photo.isNull(); }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void tapActionChanged() override { update(); }

private:
    int m_diameter;
    QImage m_photo;
};

} // namespace ravolin
