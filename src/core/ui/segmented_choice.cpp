/*
 * Builds one checkable button per option and keeps the check marks in step with the selected
 * value. A click goes through choose(), which updates the selection before it tells the callback,
 * while setSelected() changes it silently. One fit test decides both the height asked for and the
 * placement, so the two agree for a given width. The parent paints the border, the dividers and
 * the segment backgrounds, and the segments draw only a hover tint and their label on top.
 */
#include "core/ui/segmented_choice.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace ravolin {

namespace {

// Room a segment keeps around its label.
constexpr int kLabelRoom = 26;
// Height of one segment: a full tap target.
constexpr int kSegmentHeight = kMinTapTarget;
// Gap between segments, where the border colour shows as a divider.
constexpr int kDividerWidth = 1;
// Opacity of the hover overlay.
constexpr double kHoverOpacity = 0.06;

QFont labelFont() {
    return TextTheme::app().labelLarge.font();
}

} // namespace

class SegmentedChoice::Segment final : public QAbstractButton {
public:
    Segment(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setFont(labelFont());
        // Makes Qt repaint the segment when the pointer enters or leaves, which the hover tint in
        // paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(kSegmentHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + kLabelRoom, kSegmentHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& palette = AppPalette::of(this);
        QPainter painter(this);
        const QColor content = isChecked() ? palette.accentStrong : palette.textSecondary;
        if (underMouse() && !isChecked()) {
            painter.fillRect(rect(), withOpacity(content, kHoverOpacity));
        }
        painter.setPen(content);
        painter.setFont(font());
        // Leaves 4 px free on each side of the centred text: a segment of 100 px elides a label
        // wider than 92 px.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - 8);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
};

SegmentedChoice::SegmentedChoice(const QString& key, const QString& semanticLabel, const QList<SegmentOption>& options,
                                 const QVariant& selected, std::function<void(const QVariant&)> onChanged, QWidget* parent)
    : QWidget(parent), m_options(options), m_selected(selected), m_onChanged(std::move(onChanged)) {
    setObjectName(key);
    setAccessibleName(semanticLabel);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < m_options.size(); ++i) {
        auto* segment = new Segment(m_options[i].label, this);
        segment->setObjectName(QStringLiteral("segment-") + m_options[i].value.toString());
        segment->setChecked(m_options[i].value == m_selected);
        // Qt emits clicked for a click but not for setChecked(), so setSelected() can change the
        // check marks without coming back here.
        connect(segment, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        m_segments.append(segment);
    }
}

QStringList SegmentedChoice::labels() const {
    QStringList result;
    for (const SegmentOption& option : m_options) {
        result.append(option.label);
    }
    return result;
}

// Checks the segments whose option equals value; a value that no option has leaves them all
// unchecked.
void SegmentedChoice::setSelected(const QVariant& value) {
    m_selected = value;
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setChecked(m_options[i].value == value);
    }
    // The checked segment's background is painted by this widget, so it needs a repaint besides
    // the segments' own.
    update();
}

void SegmentedChoice::setSemanticLabel(const QString& label) {
    setAccessibleName(label);
}

// Pairs labels with options by index and ignores a surplus on either side: two labels for three
// options leave the third as it was.
void SegmentedChoice::setLabels(const QStringList& labels) {
    for (int i = 0; i < std::min<qsizetype>(labels.size(), m_options.size()); ++i) {
        m_options[i].label = labels[i];
        m_segments[i]->setText(labels[i]);
        m_segments[i]->setAccessibleName(labels[i]);
    }
    // New text widths can change the arrangement without any resize, so the segments are placed
    // again at the current width.
    placeSegments();
    updateGeometry();
}

void SegmentedChoice::choose(int index) {
    // Exactly one option stays selected: choosing the selected one again keeps it.
    setSelected(m_options[index].value);
    if (m_onChanged) {
        // Calling a copy keeps the function alive while it runs, even if the callback sets off the
        // end of this widget.
        const auto action = m_onChanged;
        action(m_options[index].value);
    }
}

bool SegmentedChoice::fitsSideBySide(const QStringList& labels, const QFont& font, int width) {
    if (labels.isEmpty()) {
        return true;
    }
    const QFontMetrics metrics(font);
    // Segments share the width equally, so one long label is enough to fail the test. Three labels
    // in 300 px get 300 / 3 - 26 = 74 px each, and a label of 75 px stacks them all.
    const double share = static_cast<double>(width) / labels.size() - kLabelRoom;
    for (const QString& label : labels) {
        if (metrics.horizontalAdvance(label) > share) {
            return false;
        }
    }
    return true;
}

QSize SegmentedChoice::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    int widest = 0;
    for (const SegmentOption& option : m_options) {
        widest = std::max(widest, metrics.horizontalAdvance(option.label));
    }
    // Sized by the widest label, because the fit test gives each one the same share: labels of 40
    // and 60 px ask for 2 * (60 + 26) = 172 px, where the test just passes.
    return {static_cast<int>(m_options.size()) * (widest + kLabelRoom), kSegmentHeight};
}

QSize SegmentedChoice::minimumSizeHint() const {
    return {0, kSegmentHeight};
}

int SegmentedChoice::heightForWidth(int width) const {
    const int count = static_cast<int>(m_options.size());
    if (fitsSideBySide(labels(), labelFont(), width)) {
        return kSegmentHeight;
    }
    // An empty list passes the fit test, so count is at least 1 here. Dividers stand only between
    // segments: three options have two.
    return count * kSegmentHeight + (count - 1) * kDividerWidth;
}

void SegmentedChoice::placeSegments() {
    const bool horizontal = fitsSideBySide(labels(), labelFont(), width());
    // Asks for a new layout only when the arrangement flips, since that is when the wanted height
    // changes; doing so on each resize would cause needless layout work.
    if (horizontal != m_horizontal) {
        m_horizontal = horizontal;
        updateGeometry();
    }
    const int count = static_cast<int>(m_segments.size());
    if (count == 0) {
        return;
    }
    if (horizontal) {
        // In 304 px, three segments have 302 px of room and start at 0, 101 and 202; the first two
        // are 100 px wide and the last gets 102.
        const int room = width() - (count - 1) * kDividerWidth;
        int x = 0;
        for (int i = 0; i < count; ++i) {
            // The last segment takes what rounding left over.
            const int segmentWidth = i == count - 1 ? width() - x : room / count;
            m_segments[i]->setGeometry(x, 0, segmentWidth, height());
            x += segmentWidth + kDividerWidth;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        m_segments[i]->setGeometry(0, i * (kSegmentHeight + kDividerWidth), width(), kSegmentHeight);
    }
}

void SegmentedChoice::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSegments();
}

void SegmentedChoice::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inward puts the 1 px outline wholly inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSegmentedRadius, kSegmentedRadius);
    painter.save();
    painter.setClipPath(shape);
    // The gaps between segments show the border colour: they are the dividers.
    painter.fillRect(rect(), palette.border);
    for (Segment* segment : m_segments) {
        painter.fillRect(segment->geometry(), segment->isChecked() ? palette.accentSoft : palette.surface);
    }
    // Ends the clip before the outline is drawn, as the clip would cut away the outer half of the
    // pen.
    painter.restore();
    painter.setPen(QPen(palette.border, 1));
    painter.drawPath(shape);
}

} // namespace ravolin
