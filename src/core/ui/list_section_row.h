#pragma once

#include "core/theme/app_palette.h"
#include "core/ui/app_icon.h"
#include "core/ui/tap_target.h"

#include <QPointer>
#include <QRect>

class QGraphicsOpacityEffect;

namespace ravolin {

class ThemedText;

// The app's general list row: an icon in a small rounded box, a column with the title
// and an optional subtitle, then an optional short value and an optional trailing
// control (a switch, a spinner). A tappable row that is neither dangerous nor holds a
// trailing control ends in a chevron. The value stands at the end of the row while
// there is room beside the title, else it goes under the title; either way it takes
// one line and is cut with an ellipsis. A disabled row is drawn at half strength and
// takes no taps (disabling it disables its trailing control too). At least 48 px high.
class ListSectionRow final : public TapTarget {
    Q_OBJECT
public:
    ListSectionRow(AppIcon icon, const QString& title, QWidget* parent = nullptr);

    void setIcon(AppIcon icon);
    void setTitle(const QString& title);
    // Empty: no subtitle.
    void setSubtitle(const QString& subtitle);
    // Empty: no value.
    void setValue(const QString& value, PaletteRole role = PaletteRole::textSecondary);
    // Takes the control and deletes the one it replaces; null: none.
    void setTrailing(QWidget* trailing);
    // A destructive row: icon and title in the danger colour, no chevron.
    void setDanger(bool danger);

    ThemedText* titleLabel() const { return m_title; }
    ThemedText* subtitleLabel() const { return m_subtitle; }
    ThemedText* valueLabel() const { return m_value; }
    QWidget* trailing() const { return m_trailing; }
    bool isDanger() const { return m_danger; }
    bool showsChevron() const;
    // Where the value stands at the row's present width.
    bool valueBelowTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void tapActionChanged() override;

private:
    // Where each part goes in a row of a given width.
    struct Geometry {
        int height = 0;
        QRect icon;
        QRect title;
        QRect subtitle;
        QRect value;
        bool valueBelow = false;
        QRect trailing;
        QRect chevron;
    };

    Geometry geometryFor(int width) const;
    // The value's width on one line; none while there is no value.
    std::optional<int> valueWidth() const;
    void relayout();

    AppIcon m_icon;
    bool m_danger = false;
    ThemedText* m_title;
    ThemedText* m_subtitle;
    ThemedText* m_value;
    QPointer<QWidget> m_trailing;
    QGraphicsOpacityEffect* m_dimmed = nullptr;
};

} // namespace ravolin
