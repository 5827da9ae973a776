#pragma once

class QHBoxLayout;
class QWidget;

namespace ravolin {

// The bar at the top of a feed page: its back button, its title and, at the end, an
// optional action.
QHBoxLayout* screenTitleBar(QWidget* back, QWidget* title, QWidget* action = nullptr);

} // namespace ravolin
