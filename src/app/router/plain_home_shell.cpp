/*
 * Places the branch view above a row of tab buttons, one per branch, and keeps the buttons in step
 * with the navigation. A click only asks the navigation to go to a branch; the marking follows
 * when it signals a change. Tab texts are set in event, not in the constructor.
 */
#include "app/router/plain_home_shell.h"

#include "app/router/shell_navigation.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

namespace {

struct TabLabel {
    const char* english;
    const char* mongolian;
};

// The tabs in branch order.
constexpr TabLabel kTabs[] = {{"Chats", "Чат"}, {"Feed", "Мэдээ"}, {"Calls", "Дуудлага"}, {"Me", "Би"}};

} // namespace

PlainHomeShell::PlainHomeShell(ShellNavigation& navigation, QWidget* parent) : QWidget(parent), m_navigation(navigation) {
    setObjectName(QStringLiteral("homeShell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(navigation.branchView(), 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    for (int index = 0; index < navigation.branchCount(); ++index) {
        auto* tab = new QPushButton(this);
        tab->setObjectName(QStringLiteral("shellTab-%1").arg(index));
        tab->setCheckable(true);
        connect(tab, &QPushButton::clicked, this, [this, index] {
            // With tab 2 current, clicking it passes true and clicking tab 0 passes false.
            m_navigation.goBranch(index, index == m_navigation.currentIndex());
        });
        bar->addWidget(tab);
        m_tabs.push_back(tab);
    }
    column->addLayout(bar);
    connect(&navigation, &ShellNavigation::changed, this, &PlainHomeShell::showCurrent);
    // The signal covers later changes only, so the starting branch is marked here.
    showCurrent();
}

void PlainHomeShell::showCurrent() {
    for (int index = 0; index < m_tabs.size(); ++index) {
        const bool current = index == m_navigation.currentIndex();
        m_tabs[index]->setChecked(current);
        setButtonVariant(m_tabs[index], current ? ButtonVariant::filled : ButtonVariant::text);
    }
}

bool PlainHomeShell::event(QEvent* event) {
    if (needsTexts(this, event)) {
        // Tabs are counted by the navigation and labels by kTabs, so both limits apply; a tab past
        // the last label gets no text.
        for (int index = 0; index < m_tabs.size() && index < static_cast<int>(std::size(kTabs)); ++index) {
            m_tabs[index]->setText(
                localizedText(this, QString::fromUtf8(kTabs[index].english), QString::fromUtf8(kTabs[index].mongolian)));
        }
    }
    return QWidget::event(event);
}

} // namespace ravolin
