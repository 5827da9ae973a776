#pragma once

#include "core/settings/app_settings.h"
#include "core/ui/app_icon.h"
#include "core/ui/tap_target.h"

#include <QList>
#include <functional>

class QBoxLayout;

namespace ravolin {

class SelectionFade;
class ThemedText;

// One choice of the theme chooser: the icon in a box, the title and the subtitle, the
// icon above the texts on a wide card and before them on a narrow one. The chosen card
// has a ring around its border and a check badge in its top-right corner; a change of
// selection fades in over 160 ms. Announced as a button, checked when chosen.
class ThemeCard final : public TapTarget {
    Q_OBJECT
public:
    ThemeCard(const QString& key, AppIcon icon, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    void setSelected(bool selected);
    bool isSelected() const;
    ThemedText* titleLabel() const { return m_title; }
    ThemedText* subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class IconBox;

    QBoxLayout* m_layout;
    QBoxLayout* m_texts;
    IconBox* m_iconBox;
    ThemedText* m_title;
    ThemedText* m_subtitle;
    SelectionFade* m_selection;
    bool m_wide = false;
};

// The three theme modes as cards, light, dark and system: side by side with equal
// widths from 520 px on, else one under the other. Each card is keyed "themeCard-" + the
// mode's name; a tap reports its mode.
class ThemeChooser final : public QWidget {
    Q_OBJECT
public:
    ThemeChooser(const QString& key, ThemeMode current, std::function<void(ThemeMode mode)> onChanged,
                 QWidget* parent = nullptr);

    void setCurrent(ThemeMode mode);
    ThemeMode current() const { return m_current; }
    bool isSideBySide() const { return m_sideBySide; }
    ThemeCard* card(ThemeMode mode) const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    void showTexts();

    QBoxLayout* m_layout;
    QList<std::pair<ThemeMode, ThemeCard*>> m_cards;
    ThemeMode m_current;
    bool m_sideBySide = false;
};

} // namespace ravolin
