#pragma once

#include "core/ui/tap_target.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;

namespace ravolin {

class ThemedText;
struct UserAccount;

// How far the own profile is filled in: a name worth showing, a photo, a bio that is
// more than white space.
struct ProfileCompleteness {
    bool hasName = false;
    bool hasPhoto = false;
    bool hasBio = false;

    static ProfileCompleteness of(const UserAccount& account);

    // The share of the three, rounded half away from zero: 0, 33, 67 or 100.
    int percent() const;
    bool isComplete() const { return percent() == 100; }

    bool operator==(const ProfileCompleteness&) const = default;
};

// The colours and the progress (0 to 1, clamped when painted) of the completion ring.
struct ProgressRingPainter {
    // The ring's stroke; the disc reaches this far beyond the ring's middle line.
    static constexpr qreal kStrokeWidth = 7;

    qreal progress = 0;
    QColor arcColor;
    QColor trackColor;
    QColor discColor;

    // A disc, the full track, then the arc from the top, clockwise, with flat ends.
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const ProgressRingPainter& previous) const;

    bool operator==(const ProgressRingPainter&) const = default;
};

// The ring of the completeness card ("completionRing") with the percent in its middle,
// read as the percent followed by "% complete".
class CompletionRing final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 64;

    explicit CompletionRing(QWidget* parent = nullptr);

    void setPercent(int percent);
    int percent() const { return m_percent; }
    // What the ring paints with in the theme in force.
    ProgressRingPainter ringPainter() const;

    QSize sizeHint() const override { return QSize(kSize, kSize); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void retranslate();

    int m_percent = 0;
    ProgressRingPainter m_painted;
};

// The hint of the completeness card: what to add next.
QString completenessHint(const QWidget* context, const ProfileCompleteness& completeness);

// The card that asks to complete the profile ("profileCompletion"): the ring beside
// "Complete your profile", the hint and "Edit details"; the whole card is one button
// ("completeProfile").
class ProfileCompletenessCard final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileCompletenessCard(std::function<void()> onTap, QWidget* parent = nullptr);

    void setCompleteness(const ProfileCompleteness& completeness);
    CompletionRing* ring() const { return m_ring; }
    ThemedText* hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void retranslate();

    ProfileCompleteness m_completeness;
    TapTarget* m_tap;
    CompletionRing* m_ring;
    ThemedText* m_title;
    ThemedText* m_hint;
    ThemedText* m_edit;
};

} // namespace ravolin
