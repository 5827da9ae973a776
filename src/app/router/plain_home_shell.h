#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

namespace ravolin {

class ShellNavigation;

// Stands in for the home shell until it is built: the current branch above a plain row
// of the four tabs. A tap on a tab shows its branch as it was; a tap on the current tab
// returns that branch to its root page.
class PlainHomeShell final : public QWidget {
    Q_OBJECT
public:
    PlainHomeShell(ShellNavigation& navigation, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void showCurrent();

    ShellNavigation& m_navigation;
    QList<QPushButton*> m_tabs;
};

} // namespace ravolin
