/*
 * Builds a titled column with one text line per route argument, inside a content widget that is
 * placed by hand. The arguments are read once while constructing and again on a route state
 * change, which rewrites the same lines. In the panel shape one rectangle governs layout, painting
 * and which presses the page keeps.
 */
#include "app/router/placeholder_page.h"

#include "app/router/route.h"
#include "core/theme/app_palette.h"
#include "core/ui/page_header_bar.h"
#include "core/ui/themed_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Width of a panel on wide windows.
constexpr int kPanelWidth = 420;
// Margin of the parameter lines.
constexpr int kSideMargin = 20;

} // namespace

// Members initialise in declaration order, so m_readArguments is ready when m_arguments calls it;
// an empty reader leaves the page without lines.
PlaceholderPage::PlaceholderPage(const QString& screenName, ArgumentReader readArguments, const RouteState& state,
                                 Shape shape, QWidget* parent)
    : QWidget(parent),
      m_readArguments(std::move(readArguments)),
      m_arguments(m_readArguments ? m_readArguments(state) : Arguments{}),
      m_shape(shape),
      m_content(new QWidget(this)) {
    setObjectName(screenName);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, kSideMargin);
    column->setSpacing(6);
    column->addWidget(new PageHeader(screenName, QString()));
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    lines->setSpacing(6);
    for (const auto& argument : std::as_const(m_arguments)) {
        auto* line = new ThemedText(QString(), TextStyle(14, QFont::Medium), PaletteRole::textSecondary);
        line->setObjectName(QStringLiteral("argument-") + argument.first);
        lines->addWidget(line);
        m_lines.push_back(line);
    }
    column->addLayout(lines);
    column->addStretch(1);
    showArguments();
}

void PlaceholderPage::routeStateChanged(const RouteState& state) {
    if (m_readArguments) {
        m_arguments = m_readArguments(state);
        showArguments();
    }
}

void PlaceholderPage::showArguments() {
    // Both bounds are checked, so a reading with fewer or more arguments than there are lines
    // stays in range.
    for (qsizetype i = 0; i < m_lines.size() && i < m_arguments.size(); ++i) {
        const auto& [name, value] = m_arguments[i];
        m_lines[i]->setText(name + QStringLiteral(": ") + value.value_or(QStringLiteral("none")));
    }
}

std::optional<QString> PlaceholderPage::argument(const QString& name) const {
    for (const auto& [key, value] : m_arguments) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

// The window's width picks the form and the page's own width caps it: in a 1400 wide window a
// panel is 420 wide on a 1400 wide page, but 300 on a 300 wide page.
QRect PlaceholderPage::panelRect() const {
    if (m_shape == Shape::page || window()->width() < kWideWindowWidth) {
        return rect();
    }
    return QRect(0, 0, std::min(kPanelWidth, width()), height());
}

void PlaceholderPage::resizeEvent(QResizeEvent*) {
    m_content->setGeometry(panelRect());
}

void PlaceholderPage::paintEvent(QPaintEvent*) {
    if (m_shape == Shape::panel) {
        QPainter painter(this);
        painter.fillRect(panelRect(), AppPalette::of(this).surface);
    }
}

// The panel takes the presses on it; those beside it go on to the barrier below.
void PlaceholderPage::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(panelRect().contains(event->position().toPoint()));
}

// Qt sends the release to the widget that was under the press even if the press was passed on, so
// it must be ignored here too for the parent to see the whole tap.
void PlaceholderPage::mouseReleaseEvent(QMouseEvent* event) {
    event->setAccepted(panelRect().contains(event->position().toPoint()));
}

} // namespace ravolin
