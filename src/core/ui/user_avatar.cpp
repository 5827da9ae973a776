#include "core/ui/user_avatar.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/ui/image_source.h"
#include "core/ui/resized_image_provider.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

// Online dot size as a share of the avatar's diameter, and its bounds in pixels.
constexpr double kDotShare = 0.256;
constexpr double kDotMin = 8;
constexpr double kDotMax = 15;
// Width of the ring around the online dot.
constexpr qreal kDotRing = 2;
// From this diameter on the dot moves in from the circle's right edge.
constexpr qreal kLargeAvatar = 78;
// How far the dot sits in from the right edge of a large avatar.
constexpr int kLargeAvatarDotInset = 4;

QStringList graphemes(const QString& text) {
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

// Punctuation and the mathematical, currency and modifier symbols carry no initial.
bool startsWithMark(const QString& grapheme) {
    const QList<uint> codePoints = grapheme.toUcs4();
    if (codePoints.isEmpty()) {
        return true;
    }
    switch (QChar::category(char32_t(codePoints.front()))) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
        return true;
    default:
        return false;
    }
}

// A photo that does not load leaves the initials; nothing to report.
QCoro::Task<std::shared_ptr<const QImage>> pictureOrNone(ResizedImageProvider provider) {
    try {
        co_return co_await provider.load();
    } catch (...) {
        co_return std::shared_ptr<const QImage>();
    }
}

} // namespace

QString avatarInitials(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[\\s._-]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QList<QStringList> parts;
    for (const QString& word : name.split(separators, Qt::SkipEmptyParts)) {
        QStringList kept;
        for (const QString& character : graphemes(word)) {
            if (!startsWithMark(character)) {
                kept.append(character);
            }
        }
        if (!kept.isEmpty()) {
            parts.append(kept);
        }
    }
    if (parts.isEmpty()) {
        return QStringLiteral("?");
    }
    if (parts.size() == 1) {
        return parts.front().mid(0, 2).join(QString()).toUpper();
    }
    return (parts[0].front() + parts[1].front()).toUpper();
}

AvatarColors avatarColorsFor(const AppPalette& palette, qint64 colorNumber) {
    const qint64 count = palette.avatarColors.size();
    if (count == 0) {
        return {palette.fieldFill, palette.textSecondary};
    }
    const qint64 index = ((colorNumber % count) + count) % count;
    return palette.avatarColors[index];
}

int avatarInitialsPixelSize(qreal size) {
    if (size == 78) {
        return 21;
    }
    if (size == 30) {
        return 9;
    }
    return static_cast<int>(std::lround(size * 0.28));
}

int onlineDotDiameter(qreal size) {
    return static_cast<int>(std::lround(std::clamp(size * kDotShare, kDotMin, kDotMax)));
}

void paintAvatarCircle(QPainter& painter, const QRectF& box, const AvatarColors& colors, const QString& name,
                       const QImage* picture) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    painter.setClipPath(circle, Qt::IntersectClip);
    painter.fillRect(box, colors.background);
    if (picture) {
        // Cover: fill the circle, centred, keeping the picture's proportions.
        const QSizeF scaled = QSizeF(picture->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, *picture);
    } else {
        const TextStyle style(avatarInitialsPixelSize(box.width()), QFont::ExtraBold);
        painter.setFont(style.font());
        painter.setPen(colors.foreground);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, avatarInitials(name));
    }
    painter.restore();
}

class UserAvatar::Circle final : public QWidget {
public:
    explicit Circle(UserAvatar* avatar) : QWidget(avatar), m_avatar(avatar) {
        setObjectName(QStringLiteral("avatarCircle"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintAvatarCircle(painter, rect(), avatarColorsFor(AppPalette::of(this), m_avatar->m_colorNumber), m_avatar->m_name,
                          m_avatar->shownPicture());
    }

private:
    UserAvatar* m_avatar;
};

class UserAvatar::OnlineDot final : public QWidget {
public:
    explicit OnlineDot(UserAvatar* avatar) : QWidget(avatar), m_avatar(avatar) {
        setObjectName(QStringLiteral("onlineDot"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& palette = AppPalette::of(this);
        const QRectF box = rect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_avatar->m_dotRingColor.value_or(palette.surface));
        painter.drawEllipse(box);
        painter.setBrush(palette.online);
        painter.drawEllipse(box.adjusted(kDotRing, kDotRing, -kDotRing, -kDotRing));
    }

private:
    UserAvatar* m_avatar;
};

UserAvatar::UserAvatar(qint64 colorNumber, const QString& name, qreal size, QWidget* parent)
    : TapTarget(parent), m_colorNumber(colorNumber), m_name(name), m_size(size), m_circle(new Circle(this)),
      m_dot(new OnlineDot(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_dot->hide();
    layOutParts();
}

UserAvatar::~UserAvatar() = default;

void UserAvatar::setColorNumber(qint64 colorNumber) {
    m_colorNumber = colorNumber;
    m_circle->update();
}

void UserAvatar::setName(const QString& name) {
    m_name = name;
    m_circle->update();
}

void UserAvatar::setAvatarSize(qreal size) {
    m_size = size;
    layOutParts();
    loadPhoto();
}

void UserAvatar::setOnline(bool online) {
    m_online = online;
    m_dot->setVisible(online);
}

void UserAvatar::setDotRingColor(std::optional<QColor> color) {
    m_dotRingColor = std::move(color);
    m_dot->update();
}

void UserAvatar::setSemanticLabel(const QString& label) {
    setAccessibleName(label);
}

void UserAvatar::setPhoto(std::shared_ptr<const ImageSource> photo) {
    m_photo = std::move(photo);
    if (!m_photo) {
        ++m_photoGeneration;
        m_picture.reset();
        m_circle->update();
        return;
    }
    loadPhoto();
}

const QImage* UserAvatar::shownPicture() const {
    return m_picture ? m_picture.get() : nullptr;
}

int UserAvatar::photoCap() const {
    return static_cast<int>(std::lround(m_size * devicePixelRatioF()));
}

void UserAvatar::loadPhoto() {
    if (!m_photo) {
        return;
    }
    detach(showPhoto(m_photo, photoCap(), ++m_photoGeneration), QStringLiteral("avatar photo not shown"));
}

QCoro::Task<> UserAvatar::showPhoto(std::shared_ptr<const ImageSource> photo, int cap, int generation) {
    std::shared_ptr<const QImage> picture = co_await m_lifetime.guard(pictureOrNone(ResizedImageProvider(std::move(photo), cap)));
    // A newer photo was asked for meanwhile: its own load shows it.
    if (generation != m_photoGeneration) {
        co_return;
    }
    m_picture = std::move(picture);
    m_circle->update();
}

QSize UserAvatar::sizeHint() const {
    const int side = static_cast<int>(std::ceil(m_size));
    const int outer = hasTapAction() ? std::max(side, kMinTapTarget) : side;
    return {outer, outer};
}

bool UserAvatar::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return TapTarget::event(event);
}

void UserAvatar::resizeEvent(QResizeEvent* event) {
    TapTarget::resizeEvent(event);
    layOutParts();
}

void UserAvatar::tapActionChanged() {
    layOutParts();
    updateGeometry();
}

void UserAvatar::retranslate() {
    m_dot->setAccessibleName(isMongolian(appLocalizationsOf(this)) ? QStringLiteral("Онлайн") : QStringLiteral("Online"));
}

void UserAvatar::layOutParts() {
    setFixedSize(sizeHint());
    const int side = static_cast<int>(std::ceil(m_size));
    const QRect circle(QPoint((width() - side) / 2, (height() - side) / 2), QSize(side, side));
    m_circle->setGeometry(circle);
    const int dot = onlineDotDiameter(m_size);
    const int rightInset = m_size >= kLargeAvatar ? kLargeAvatarDotInset : 0;
    m_dot->setGeometry(circle.x() + side - rightInset - dot, circle.y() + side - 1 - dot, dot, dot);
    m_dot->raise();
}

} // namespace ravolin
