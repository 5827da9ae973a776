/*
 * Works out how much of a profile is filled in and shows it as a card with a percent ring, a hint
 * and an edit line. The completeness value is made from the account and handed to the card, which
 * passes the percent to the ring and picks the hint itself. The ring takes its colours from the
 * palette at each paint and remembers what it last drew, so a new percent repaints only when the
 * picture differs. Texts are set again when the completeness changes or an event calls for it, and
 * are left alone while no localizations scope is found.
 */
#include "features/me/profile_completeness_card.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"
#include "features/auth/data/user_account.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The card's corners.
constexpr qreal kCardRadius = 18;
// The share of the arc colour in the track.
constexpr qreal kTrackOpacity = 0.2;
// The percent's largest type size; it shrinks until it fits inside the ring.
constexpr int kPercentFontSize = 15;

} // namespace

// A bio of spaces alone counts as missing. The photo counts as soon as the account has an avatar,
// whatever its state.
ProfileCompleteness ProfileCompleteness::of(const UserAccount& account) {
    return ProfileCompleteness{
        .hasName = !account.needsProfileName(),
        .hasPhoto = account.avatar.has_value(),
        .hasBio = !account.bio.value_or(QString()).trimmed().isEmpty(),
    };
}

// Each of the three parts weighs the same, and rounding to the nearest gives 0, 33, 67 or 100: two
// parts make 66.67, hence 67.
int ProfileCompleteness::percent() const {
    const int filled = int(hasName) + int(hasPhoto) + int(hasBio);
    return int(std::lround(filled * 100.0 / 3.0));
}

void ProgressRingPainter::paint(QPainter& painter, const QSizeF& size) const {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const qreal half = kStrokeWidth / 2;
    // A stroke lies half on each side of its path, so the path is drawn half a stroke inside the
    // edge and the disc reaches out to the edge. In a square of 60 with a stroke of 6 the path
    // would have radius 27 and the disc 30.
    const qreal radius = std::min(size.width(), size.height()) / 2 - half;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(discColor);
    painter.drawEllipse(centre, radius + half, radius + half);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(trackColor, kStrokeWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(centre, radius, radius);
    // Keeps the arc within one full turn. At zero no arc is drawn at all and the track alone
    // remains.
    const qreal sweep = std::clamp(progress, 0.0, 1.0);
    if (sweep > 0) {
        painter.setPen(QPen(arcColor, kStrokeWidth, Qt::SolidLine, Qt::FlatCap));
        // The box around the track's own circle, so the arc covers the track exactly. It starts at
        // 90 degrees, twelve o'clock, and the minus makes it run clockwise: 0.67 gives 0.67 *
        // 5760, rounded to 3859 sixteenths, about 241 degrees.
        const QRectF square(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
        painter.drawArc(square, 90 * 16, -int(std::lround(sweep * 360 * 16)));
    }
    painter.restore();
}

bool ProgressRingPainter::shouldRepaint(const ProgressRingPainter& previous) const {
    return !(previous == *this);
}

// ---- CompletionRing -------------------------------------------------------------------

CompletionRing::CompletionRing(QWidget* parent) : QWidget(parent) {
    setObjectName(u"completionRing"_s);
    setFixedSize(kSize, kSize);
}

// The accessible name contains the percent, so it is renewed even if no repaint follows.
void CompletionRing::setPercent(int percent) {
    if (percent == m_percent) {
        return;
    }
    m_percent = percent;
    retranslate();
    // Compared with what was last painted and not with the percent before: going from 33 to 67 and
    // back between two paints ends without a further request.
    if (ringPainter().shouldRepaint(m_painted)) {
        update();
    }
}

ProgressRingPainter CompletionRing::ringPainter() const {
    const AppPalette& palette = AppPalette::of(this);
    QColor track = palette.accent;
    track.setAlphaF(kTrackOpacity);
    // Dividing by 100.0 keeps the fraction; dividing by a whole number would give 0 for everything
    // below 100.
    return ProgressRingPainter{m_percent / 100.0, palette.accent, track, palette.surface};
}

void CompletionRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Stored before drawing, as the state setPercent compares with later.
    m_painted = ringPainter();
    m_painted.paint(painter, size());
    // The percent on one line, made smaller until it fits inside the ring.
    const QString text = QString::number(m_percent) + u'%';
    // Leaves two stroke widths free on each side: one for the ring itself and one between ring and
    // text.
    const qreal room = width() - 4 * ProgressRingPainter::kStrokeWidth;
    QFont font = TextStyle(kPercentFontSize, QFont::ExtraBold).font();
    // Starts at 15 and goes down a pixel at a time until the text fits. The last possible pass
    // sets 6, and the text is drawn at that size even if it is still too wide.
    for (int size = kPercentFontSize; size > 6 && QFontMetricsF(font).horizontalAdvance(text) > room; --size) {
        font.setPixelSize(size - 1);
    }
    painter.setFont(font);
    painter.setPen(AppPalette::of(this).textPrimary);
    painter.drawText(rect(), Qt::AlignCenter, text);
}

bool CompletionRing::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

void CompletionRing::retranslate() {
    if (LocalizationsScope::find(this)) {
        setAccessibleName(QString::number(m_percent) + localizedText(this, u"% complete"_s, u"% бөглөсөн"_s));
    }
}

// ---- ProfileCompletenessCard ----------------------------------------------------------

QString completenessHint(const QWidget* context, const ProfileCompleteness& completeness) {
    // A hint of its own goes to the two cases where just one of photo and bio is missing, so the
    // user is not asked for what is already there.
    if (!completeness.hasPhoto && completeness.hasBio) {
        return localizedText(context, u"Add a profile photo so friends recognize you."_s, u"Профайл зураг нэмж найзууддаа таниулаарай."_s);
    }
    if (completeness.hasPhoto && !completeness.hasBio) {
        return localizedText(context, u"Add a short bio so friends know a little about you."_s,
                             u"Богино танилцуулга нэмж найзууддаа өөрийгөө танилцуулаарай."_s);
    }
    return localizedText(context, u"Add a photo and a short bio so friends recognize you."_s,
                         u"Зураг болон танилцуулга нэмж найзууддаа таниулаарай."_s);
}

// m_tap is the parent of the ring and the texts, so it has to be initialised before them; that
// order follows the member declarations in the class, not this list.
ProfileCompletenessCard::ProfileCompletenessCard(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      m_tap(new TapTarget(this)),
      m_ring(new CompletionRing(m_tap)),
      m_title(new ThemedText(QString(), TextStyle(16, QFont::ExtraBold), PaletteRole::textPrimary, m_tap)),
      m_hint(new ThemedText(QString(), TextStyle(13), PaletteRole::textPrimary, m_tap)),
      m_edit(new ThemedText(QString(), TextStyle(13, QFont::Bold), PaletteRole::accent, m_tap)) {
    setObjectName(u"profileCompletion"_s);
    m_tap->setObjectName(u"completeProfile"_s);
    m_tap->setAccessibleDescription(u"button"_s);
    m_tap->setOnTap(std::move(onTap));
    m_title->setObjectName(u"completionTitle"_s);
    m_hint->setObjectName(u"completionHint"_s);
    m_hint->setWordWrap(true);
    m_edit->setObjectName(u"completionEdit"_s);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_hint);
    texts->addWidget(m_edit);
    auto* row = new QHBoxLayout(m_tap);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(16);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_tap);
    retranslate();
}

// The value is stored first, because retranslate reads it to choose the hint.
void ProfileCompletenessCard::setCompleteness(const ProfileCompleteness& completeness) {
    m_completeness = completeness;
    m_ring->setPercent(completeness.percent());
    retranslate();
}

void ProfileCompletenessCard::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    // The hint in the dimmed text colour of the theme in force.
    m_hint->setColorOverride(AppPalette::dimmedColor(palette));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Runs from corner to corner of the present size, so it is made anew at each paint.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, palette.accentSoft);
    gradient.setColorAt(1, palette.surface);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(gradient);
    // Moved in by half a pixel so that the border, one pixel wide and centred on its path, lies
    // wholly inside the widget: a width of 100 is drawn from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

bool ProfileCompletenessCard::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

void ProfileCompletenessCard::retranslate() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_title->setText(localizedText(this, u"Complete your profile"_s, u"Профайлаа бөглөөрөй"_s));
    m_hint->setText(completenessHint(this, m_completeness));
    m_edit->setText(localizedText(this, u"Edit details"_s, u"Мэдээллээ засах"_s));
    // Put together from the labels, so it has to come after their texts are set; otherwise it
    // would read out the former ones.
    m_tap->setAccessibleName(m_title->text() + u". "_s + m_hint->text());
}

} // namespace ravolin
