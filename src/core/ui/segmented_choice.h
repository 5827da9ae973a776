#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace ravolin {

struct SegmentOption {
    QVariant value;
    QString label;
};

// A single choice among a few options shown as one segmented button: side by side when
// every label fits its share of the width, else one under the other.
class SegmentedChoice final : public QWidget {
    Q_OBJECT
public:
    SegmentedChoice(const QString& key, const QString& semanticLabel, const QList<SegmentOption>& options,
                    const QVariant& selected, std::function<void(const QVariant&)> onChanged, QWidget* parent = nullptr);

    const QVariant& selected() const { return m_selected; }
    void setSelected(const QVariant& value);
    void setSemanticLabel(const QString& label);
    // Replaces the labels (same count and order), for a change of language.
    void setLabels(const QStringList& labels);

    bool isHorizontal() const { return m_horizontal; }
    // Whether labels shown with font fit side by side in width.
    static bool fitsSideBySide(const QStringList& labels, const QFont& font, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Segment;

    QStringList labels() const;
    void choose(int index);
    void placeSegments();

    QList<SegmentOption> m_options;
    QVariant m_selected;
    std::function<void(const QVariant&)> m_onChanged;
    QList<Segment*> m_segments;
    bool m_horizontal = true;
};

} // namespace ravolin
