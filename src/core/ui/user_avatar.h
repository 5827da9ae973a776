#pragma once

#include "core/async/lifetime.h"
#include "core/theme/app_palette.h"
#include "core/ui/tap_target.h"

#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

class QPainter;

namespace ravolin {

class ImageSource;

// The initials an avatar shows for a name: the first characters of its first two
// words, or the first two characters of a single word, in capitals; "?" when the name
// has no usable character. Characters are grapheme clusters, so an emoji stays whole.
QString avatarInitials(const QString& name);

// The colour pair of colorNumber (normally the user or room id); any number, also a
// negative one, picks a pair.
AvatarColors avatarColorsFor(const AppPalette& palette, qint64 colorNumber);

// The initials' pixel size in an avatar of diameter size.
int avatarInitialsPixelSize(qreal size);

// The online dot's diameter on an avatar of diameter size.
int onlineDotDiameter(qreal size);

// Paints an avatar's circle filling box: the initials of name on colors, or picture
// covering the circle when there is one. For lists that paint their rows.
void paintAvatarCircle(QPainter& painter, const QRectF& box, const AvatarColors& colors, const QString& name,
                       const QImage* picture);

// The avatar of a user or room: a circle in the colour pair of its colour number with
// the initials, covered by the photo once it has loaded, and an online dot. With a tap
// action it takes taps in a square of at least 48 px around the circle.
class UserAvatar : public TapTarget {
    Q_OBJECT
public:
    UserAvatar(qint64 colorNumber, const QString& name, qreal size, QWidget* parent = nullptr);
    ~UserAvatar() override;

    qint64 colorNumber() const { return m_colorNumber; }
    void setColorNumber(qint64 colorNumber);
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    qreal avatarSize() const { return m_size; }
    void setAvatarSize(qreal size);
    bool isOnline() const { return m_online; }
    void setOnline(bool online);
    // The ring around the online dot; none: the surface colour.
    void setDotRingColor(std::optional<QColor> color);
    void setSemanticLabel(const QString& label);

    // The photo drawn over the initials; the previous one stays until the new one has
    // loaded, and a photo that fails to load leaves the initials.
    void setPhoto(std::shared_ptr<const ImageSource> photo);
    const std::shared_ptr<const ImageSource>& photo() const { return m_photo; }
    // The photo as decoded now (null while none has loaded).
    const QImage* shownPicture() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void tapActionChanged() override;

private:
    class Circle;
    class OnlineDot;

    void layOutParts();
    void retranslate();
    void loadPhoto();
    QCoro::Task<> showPhoto(std::shared_ptr<const ImageSource> photo, int cap, int generation);
    int photoCap() const;

    qint64 m_colorNumber;
    QString m_name;
    qreal m_size;
    bool m_online = false;
    std::optional<QColor> m_dotRingColor;
    std::shared_ptr<const ImageSource> m_photo;
    std::shared_ptr<const QImage> m_picture;
    int m_photoGeneration = 0;
    Circle* m_circle;
    OnlineDot* m_dot;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

} // namespace ravolin
