#pragma once

#include "core/ui/tap_target.h"
#include "features/me/settings_section.h"

namespace ravolin {

class SelectionFade;
class ThemedText;

// A section's entry in the wide settings layout: its icon and title (at most two lines),
// both in the strong accent on the accent tint while selected; a change of selection
// fades over 160 ms. At least 48 px high; the title is also its tooltip.
class SettingsSectionTile final : public TapTarget {
    Q_OBJECT
public:
    SettingsSectionTile(SettingsSection section, bool selected, QWidget* parent = nullptr);

    SettingsSection section() const { return m_section; }
    void setSelected(bool selected);
    bool isSelected() const;
    ThemedText* titleLabel() const { return m_title; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsSection m_section;
    ThemedText* m_title;
    SelectionFade* m_selection;
};

} // namespace ravolin
