/*
 * Shows content in a panel over a dimmed host widget and hands back the outcome as a future.
 * ModalSheet::open builds the sheet as a child of the overlay host, places the panel and takes the
 * focus. A chosen row or button, a press on the backdrop, Escape or the sheet's destruction then
 * completes its single result. The two coroutines at the end build their content first, open a
 * sheet round it and wait for that result, reading a dismissal as no choice or as a refusal.
 */
#include "core/ui/modal_sheet.h"

#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/full_screen_page.h"
#include "core/ui/themed_text.h"
#include "core/util/widget_scope.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The widest a bottom sheet grows on a wide window, and a dialog's width.
constexpr int kMaxSheetWidth = 640;
constexpr int kDialogWidth = 400;
// Corner radius of the panel.
constexpr qreal kPanelRadius = 20;
// Height of a choice row and the side of its icon.
constexpr int kEntryHeight = 52;
constexpr int kEntryIcon = 22;

// A row of a choice sheet: icon and text, highlighted under the pointer.
class EntryRow final : public QWidget {
public:
    // Keeps its own copies of the entry and the callback, so the list it came from may go. A
    // disabled entry stays visible but faded; Qt sends a disabled widget no mouse or key events,
    // so it cannot be chosen.
    EntryRow(SheetEntry entry, std::function<void(const QString&)> onChoose, QWidget* parent)
        : QWidget(parent), m_entry(std::move(entry)), m_onChoose(std::move(onChoose)) {
        setObjectName(m_entry.key);
        setAccessibleName(m_entry.text);
        setFixedHeight(kEntryHeight);
        setEnabled(m_entry.enabled);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(m_entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test
        // in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette& palette = AppPalette::of(this);
        if (isEnabled() && (underMouse() || hasFocus())) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.fieldFill);
            painter.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 12, 12);
        }
        QColor color = m_entry.danger ? palette.danger : palette.textPrimary;
        if (!isEnabled()) {
            color.setAlphaF(0.38);
        }
        paintMediaIcon(painter, m_entry.icon, QRectF(24, (height() - kEntryIcon) / 2.0, kEntryIcon, kEntryIcon), color);
        painter.setPen(color);
        painter.setFont(TextStyle(15, QFont::DemiBold).font());
        painter.drawText(QRect(24 + kEntryIcon + 18, 0, width() - 24 - kEntryIcon - 18 - 16, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_entry.text);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Chosen on release, and only inside the row, so that dragging off it before letting go
        // cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onChoose(m_entry.value);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_onChoose(m_entry.value);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    SheetEntry m_entry;
    std::function<void(const QString&)> m_onChoose;
};

} // namespace

// m_previousFocus is read in the initializer list because setFocus() at the end moves the focus.
// The overlay host of anchor must not be null: the parent is used here and in place() without a
// test.
ModalSheet::ModalSheet(QWidget* anchor, QWidget* content, Placement placement, qreal maxHeight)
    : QWidget(overlayHostOf(anchor)), m_placement(placement), m_maxHeight(maxHeight),
      m_previousFocus(anchor->window()->focusWidget()) {
    setObjectName(u"modalSheet"_s);
    // The sheet lies over the whole window, outside the page that opened it: it takes the
    // page's theme, texts and snack bars all the same.
    inheritWidgetScopes(this, anchor);
    QWidget* window = parentWidget();
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QWidget(this);
    m_panel->setObjectName(u"modalSheetPanel"_s);
    auto* column = new QVBoxLayout(m_panel);
    // The 10 px at the top of a bottom sheet leave room for the handle, which paintEvent draws
    // from 6 to 10 px below the panel's top.
    column->setContentsMargins(0, placement == Placement::bottom ? 10 : 20, 0, placement == Placement::bottom ? 12 : 16);
    column->addWidget(content);
    window->installEventFilter(this);
    place();
    show();
    raise();
    // Escape reaches keyPressEvent only while the focus is on the sheet or inside it.
    setFocus();
}

ModalSheet* ModalSheet::open(QWidget* anchor, QWidget* content, Placement placement, qreal maxHeight) {
    return new ModalSheet(anchor, content, placement, maxHeight);
}

// A sheet destroyed before finish(), for example together with its window, still answers here, so
// that a coroutine waiting for the result is not left hanging. After finish() the result is
// already set.
ModalSheet::~ModalSheet() {
    unregisterWidgetScopesAt(this);
    m_result.complete(std::nullopt);
}

ModalSheet* ModalSheet::current(const QWidget* anchor) {
    // Sheets lie over their page's overlay host, anywhere in the window: a window asks
    // for the sheet over any of its pages.
    const QList<ModalSheet*> open = anchor->window()->findChildren<ModalSheet*>();
    return open.isEmpty() ? nullptr : open.last();
}

void ModalSheet::finish(std::optional<QVariant> value) {
    // Only the first call gets past this: a second click, or Escape after a choice, finds the
    // result complete and leaves the sheet alone.
    if (!m_result.complete(std::move(value))) {
        return;
    }
    hide();
    // Must come before setParent(nullptr), after which parentWidget() no longer gives the widget
    // being watched.
    if (QWidget* window = parentWidget()) {
        window->removeEventFilter(this);
    }
    // Leaves the window now (a button of the sheet may still be handling the click that
    // closed it) and goes once that is done.
    setParent(nullptr);
    if (m_previousFocus) {
        m_previousFocus->setFocus();
    }
    deleteLater();
}

// Fits the sheet to its host and the panel to its content, up to the allowed share of the height.
// In a host of 1000 by 800 with a share of 0.9 the cap is 720. A bottom sheet needing 300 px is
// then 640 wide at x 180, y 500; a dialog of that height is 400 wide at x 300, y 250.
void ModalSheet::place() {
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    const int maxHeight = static_cast<int>(height() * m_maxHeight);
    if (m_placement == Placement::bottom) {
        const int panelWidth = std::min(width(), kMaxSheetWidth);
        m_panel->setFixedWidth(panelWidth);
        // heightForWidth() is -1 when nothing in the layout trades height for width; the size hint
        // then gives the height.
        const int panelHeight = std::min(m_panel->layout()->heightForWidth(panelWidth) > 0 ? m_panel->layout()->heightForWidth(panelWidth)
                                                                                            : m_panel->sizeHint().height(),
                                         maxHeight);
        m_panel->setGeometry((width() - panelWidth) / 2, height() - panelHeight, panelWidth, panelHeight);
    } else {
        const int panelWidth = std::min(width() - 48, kDialogWidth);
        m_panel->setFixedWidth(panelWidth);
        const int hinted = m_panel->layout()->heightForWidth(panelWidth);
        const int panelHeight = std::min(hinted > 0 ? hinted : m_panel->sizeHint().height(), maxHeight);
        m_panel->setGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight);
    }
}

bool ModalSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    const AppPalette& palette = AppPalette::of(this);
    const QRectF panel = m_panel->geometry();
    QPainterPath shape;
    // The bottom sheet's shape reaches 20 px past the lower edge of the widget, where its lower
    // corners are cut off.
    if (m_placement == Placement::bottom) {
        // Rounded at the top only: the sheet sits on the window's bottom edge.
        shape.addRoundedRect(panel.adjusted(0, 0, 0, kPanelRadius), kPanelRadius, kPanelRadius);
    } else {
        shape.addRoundedRect(panel, kPanelRadius, kPanelRadius);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.surface);
    painter.drawPath(shape);
    if (m_placement == Placement::bottom) {
        painter.setBrush(palette.border);
        painter.drawRoundedRect(QRectF(panel.center().x() - 18, panel.top() + 6, 36, 4), 2, 2);
    }
}

// Presses that the panel's children ignore also end here, and do nothing inside the panel. Nothing
// calls ignore(), so the press stays accepted and does not go on to the parent widget.
void ModalSheet::mousePressEvent(QMouseEvent* event) {
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        finish(std::nullopt);
    }
}

void ModalSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

QPushButton* dialogButton(const QString& text, const QString& key, const QColor& color, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(TextStyle(15, QFont::Bold).font());
    button->setStyleSheet(u"QPushButton { color: %1; padding: 8px 14px; border: none; border-radius: 10px; }"
                          u"QPushButton:hover { background: rgba(128,128,128,0.14); }"_s.arg(color.name()));
    return button;
}

QWidget* sheetEntriesView(const QList<SheetEntry>& entries, const std::function<void(const QString&)>& onChoose) {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    for (const SheetEntry& entry : entries) {
        column->addWidget(new EntryRow(entry, onChoose, view));
    }
    return view;
}

QCoro::Task<std::optional<QString>> showChoiceSheet(QWidget* anchor, QList<SheetEntry> entries, QString title) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    if (!title.isEmpty()) {
        auto* heading = new ThemedText(title, TextStyle(17, QFont::ExtraBold), PaletteRole::textPrimary, content);
        heading->setObjectName(u"sheetTitle"_s);
        heading->setContentsMargins(24, 8, 24, 0);
        column->addWidget(heading);
    }
    ModalSheet* sheet = nullptr;
    // The rows need their callback before the sheet exists, so it captures the variable by
    // reference and reads it at the tap. The variable lives in the coroutine's frame, which stays
    // while the coroutine waits, and the next statement sets it before a tap can arrive.
    column->addWidget(sheetEntriesView(entries, [&sheet](const QString& value) { sheet->finish(QVariant(value)); }));
    sheet = ModalSheet::open(anchor, content);
    const SharedFuture<std::optional<QVariant>> result = sheet->result();
    // The sheet deletes itself after finishing, so nothing below may use the pointer again.
    const std::optional<QVariant> chosen = co_await result;
    if (!chosen) {
        co_return std::nullopt;
    }
    co_return chosen->toString();
}

// The buttons give false and true, while a dismissal gives no value; the last line turns
// everything but true into false.
QCoro::Task<bool> showConfirmDialog(QWidget* anchor, ConfirmDialog dialog) {
    auto* content = new QWidget;
    // content is not in the window yet, so the colours come from anchor.
    const AppPalette& palette = AppPalette::of(anchor);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 4, 16, 0);
    column->setSpacing(14);
    if (!dialog.title.isEmpty()) {
        auto* title = new ThemedText(dialog.title, TextStyle(18, QFont::ExtraBold), PaletteRole::textPrimary, content);
        title->setWordWrap(true);
        column->addWidget(title);
    }
    auto* text = new ThemedText(dialog.text, TextStyle(15, QFont::Normal), PaletteRole::textPrimary, content);
    text->setObjectName(u"dialogText"_s);
    text->setWordWrap(true);
    // A question that says all in its title has no text.
    text->setVisible(!dialog.text.isEmpty());
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = dialogButton(dialog.cancelText, dialog.cancelKey, palette.accent, content);
    QPushButton* confirm = dialogButton(dialog.confirmText, dialog.confirmKey, dialog.dangerous ? palette.danger : palette.accent, content);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    ModalSheet* sheet = ModalSheet::open(anchor, content, ModalSheet::Placement::centre);
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QVariant(false)); });
    QObject::connect(confirm, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QVariant(true)); });
    const std::optional<QVariant> answer = co_await sheet->result();
    co_return answer && answer->toBool();
}

} // namespace ravolin
