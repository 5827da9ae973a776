/*
 * Lays out a fixed set of emoji as clickable cells in a scrolling grid and reports the chosen one
 * through a callback. The panel's height comes from the window's height and its column count from
 * the viewport's width, so each resize of either leads back to layOutGrid(). While the panel is
 * shown it also filters the events of the whole application, to catch Escape wherever the focus is
 * in its window. The filter is installed on show and removed on hide and on destruction.
 */
#include "features/chat/ui/emoji_picker.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// A grid row and the least width of a column.
constexpr int kCell = 48;
// The panel's padding: left, top, right, bottom.
constexpr int kPadLeft = 12;
constexpr int kPadTop = 6;
constexpr int kPadRight = 12;
constexpr int kPadBottom = 8;
// The emoji's pixel size: fixed, whatever the user's text scaling.
constexpr int kEmojiPixels = 26;

// An emoji may take several code points, such as 0x270C with the variation selector 0xFE0F, and
// those above 0xFFFF take two UTF-16 units, so the string's size says nothing about the number of
// emoji.
QString fromCodePoints(std::initializer_list<char32_t> points) {
    return QString::fromUcs4(std::data(points), static_cast<qsizetype>(points.size()));
}

class EmojiCell final : public QWidget {
public:
    EmojiCell(int index, QString emoji, std::function<void(const QString&)> onChoose, QWidget* parent)
        : QWidget(parent), m_emoji(std::move(emoji)), m_onChoose(std::move(onChoose)) {
        setObjectName(u"emoji-"_s + QString::number(index));
        setAccessibleName(m_emoji);
        setCursor(Qt::PointingHandCursor);
        // Repaints the cell when the pointer enters or leaves, which paintEvent() needs for the
        // highlight it draws under the mouse.
        setAttribute(Qt::WA_Hover);
    }
    const QString& emoji() const { return m_emoji; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppPalette::of(this).fieldFill);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
        }
        QFont font = painter.font();
        // A colour emoji font first, where the system has one, so that no outline font
        // met earlier in the fallback list draws them.
        font.setFamilies(QStringList{QStringLiteral("Noto Color Emoji"), QStringLiteral("Apple Color Emoji")} + font.families());
        font.setPixelSize(kEmojiPixels);
        painter.setFont(font);
        painter.setPen(AppPalette::of(this).textPrimary);
        painter.drawText(rect(), Qt::AlignCenter, m_emoji);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release has to fall inside the cell, so dragging off it before letting go chooses
        // nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onChoose(m_emoji);
        }
    }

private:
    QString m_emoji;
    std::function<void(const QString&)> m_onChoose;
};

} // namespace

// Built at the first call and kept for the program's life, so the reference stays valid. The order
// decides each cell's place and the number in its object name.
const QStringList& emojiPanelEmoji() {
    static const QStringList emoji{
        fromCodePoints({0x1F600}), fromCodePoints({0x1F602}), fromCodePoints({0x1F923}), fromCodePoints({0x1F60A}),
        fromCodePoints({0x1F60D}), fromCodePoints({0x1F970}), fromCodePoints({0x1F618}), fromCodePoints({0x1F609}),
        fromCodePoints({0x1F60E}), fromCodePoints({0x1F914}), fromCodePoints({0x1F605}), fromCodePoints({0x1F62D}),
        fromCodePoints({0x1F622}), fromCodePoints({0x1F621}), fromCodePoints({0x1F634}), fromCodePoints({0x1F917}),
        fromCodePoints({0x1F62E}), fromCodePoints({0x1F631}), fromCodePoints({0x1F648}), fromCodePoints({0x1F44D}),
        fromCodePoints({0x1F44E}), fromCodePoints({0x1F44F}), fromCodePoints({0x1F64F}), fromCodePoints({0x1F4AA}),
        fromCodePoints({0x1F44B}), fromCodePoints({0x1F91D}), fromCodePoints({0x1F44C}), fromCodePoints({0x270C, 0xFE0F}),
        fromCodePoints({0x1F64C}), fromCodePoints({0x2764, 0xFE0F}), fromCodePoints({0x1F494}), fromCodePoints({0x1F525}),
        fromCodePoints({0x2728}), fromCodePoints({0x1F389}), fromCodePoints({0x1F382}), fromCodePoints({0x1F381}),
        fromCodePoints({0x1F4AF}), fromCodePoints({0x2705}), fromCodePoints({0x274C}), fromCodePoints({0x2B50}),
        fromCodePoints({0x1F338}), fromCodePoints({0x2600, 0xFE0F}), fromCodePoints({0x1F319}), fromCodePoints({0x2615}),
        fromCodePoints({0x1F340}), fromCodePoints({0x1F4F7}), fromCodePoints({0x1F3B5}), fromCodePoints({0x26BD}),
    };
    return emoji;
}

int emojiPanelHeight(int windowHeight) {
    // The 14 is the top and bottom padding. A 600 px window gives (180 - 14) / 48 = 3 rows and a
    // height of 158; 1000 px would give 5 rows and is held at 4, so 206.
    const int rows = std::clamp(static_cast<int>((windowHeight * 0.3 - 14) / kCell), 2, 4);
    return rows * kCell + kPadTop + kPadBottom;
}

int emojiColumns(int width) {
    // 500 px gives 10 columns. A width under 48 gives 1 rather than 0, which layOutGrid() divides
    // by.
    return std::clamp(width / kCell, 1, 48);
}

// Both callbacks must be set, since they are called without a check.
EmojiPicker::EmojiPicker(std::function<void(const QString&)> onChoose, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_onChoose(std::move(onChoose)), m_onClose(std::move(onClose)) {
    setObjectName(u"emojiPanelBox"_s);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar permanently there, the viewport's width, and so the column count, does not
    // depend on how tall the grid is.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    m_grid = new QWidget;
    m_grid->setObjectName(u"emojiGrid"_s);
    const QStringList& emoji = emojiPanelEmoji();
    for (int i = 0; i < emoji.size(); ++i) {
        m_cells << new EmojiCell(i, emoji[i], [this](const QString& chosen) { m_onChoose(chosen); }, m_grid);
    }
    m_scroll->setWidget(m_grid);
    // The scroll area fills what it holds by default; the panel has no fill of its own.
    m_grid->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    // A starting height, as for a 600 px window, until fitToWindow() gives the real one.
    setFixedHeight(emojiPanelHeight(600));
}

EmojiPicker::~EmojiPicker() {
    // Removing a filter that is not installed does nothing, so this works whether the panel was
    // visible or hidden.
    qApp->removeEventFilter(this);
}

void EmojiPicker::fitToWindow(int windowHeight) {
    setFixedHeight(emojiPanelHeight(windowHeight));
}

void EmojiPicker::layOutGrid() {
    const int width = m_scroll->viewport()->width();
    const int columns = emojiColumns(width);
    // The cells share the full width by rounding their edges, not their widths, so no gap or
    // overlap builds up. 365 px in 7 columns gives edges 0, 52, 104, 156, 209, 261, 313 and 365.
    const qreal cellWidth = static_cast<qreal>(width) / columns;
    // Rounds up so that a part-filled last row gets its height: 48 cells in 7 columns make 7 rows.
    const int rows = (static_cast<int>(m_cells.size()) + columns - 1) / columns;
    m_grid->setFixedSize(width, rows * kCell);
    for (int i = 0; i < m_cells.size(); ++i) {
        const int column = i % columns;
        const int left = static_cast<int>(std::lround(column * cellWidth));
        const int right = static_cast<int>(std::lround((column + 1) * cellWidth));
        m_cells[i]->setGeometry(left, (i / columns) * kCell, right - left, kCell);
    }
}

bool EmojiPicker::event(QEvent* event) {
    if (needsTexts(this, event)) {
        setAccessibleName(localizedText(this, u"Emoji"_s, u"Эможи"_s));
    }
    return QWidget::event(event);
}

bool EmojiPicker::eventFilter(QObject* watched, QEvent* event) {
    // While the application filter is on too, the same resize may arrive twice; laying out again
    // gives the same grid.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        layOutGrid();
    }
    // The panel holds back the window's back key while it shows: Escape closes it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isVisible()) {
        // The key may pass by on its way to an object that is no widget, or to another window such
        // as a dialog; those are left alone.
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && target->window() == window()) {
            m_onClose();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EmojiPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
}

void EmojiPicker::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

void EmojiPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scroll area is placed first because layOutGrid() reads its viewport's width.
    m_scroll->setGeometry(kPadLeft, kPadTop, width() - kPadLeft - kPadRight, height() - kPadTop - kPadBottom);
    layOutGrid();
}

void EmojiPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), AppPalette::of(this).border);
}

} // namespace ravolin
