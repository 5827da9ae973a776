#pragma once

#include "app/home/home_tab.h"

#include <QAbstractButton>
#include <QList>
#include <functional>
#include <memory>

namespace ravolin {

class Clock;
class TimerFactory;
class UnreadBadge;

// One tab of the bottom bar, key "navItem-" + index: the icon with its unread badge
// ("navBadge-" + index) over the top-right corner, the label below, and behind both a
// highlight ("navHighlight") that fades to the indicator colour while the tab is selected.
class HomeNavItem final : public QAbstractButton {
    Q_OBJECT
public:
    // The highlight's fade runs on the app's clock and timers.
    HomeNavItem(int index, std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers, QWidget* parent = nullptr);

    int index() const { return m_index; }
    void setTab(const HomeTab& tab, int tabCount);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    const HomeTab& tab() const { return m_tab; }
    UnreadBadge* badge() const { return m_badge; }
    QWidget* highlight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Highlight;
    class Content;

    int m_index;
    HomeTab m_tab;
    bool m_selected = false;
    Highlight* m_highlight;
    Content* m_content;
    UnreadBadge* m_badge;
};

// The bottom bar of narrow windows (key "navBar"): the tabs in a row ("navTabs") of equal
// widths, on the surface colour under a 1 px line in the border colour.
class HomeNavigationBar final : public QWidget {
    Q_OBJECT
public:
    HomeNavigationBar(std::function<void(int index)> onSelect, std::shared_ptr<Clock> clock,
                      std::shared_ptr<TimerFactory> timers, QWidget* parent = nullptr);

    void setTabs(const QList<HomeTab>& tabs, int selectedIndex);
    HomeNavItem* item(int index) const { return m_items.value(index); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(int)> m_onSelect;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerFactory> m_timers;
    QWidget* m_row;
    QList<HomeNavItem*> m_items;
};

} // namespace ravolin
