#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QScrollArea;

namespace ravolin {

// The 48 emoji of the panel, in order.
const QStringList& emojiPanelEmoji();

// The panel's height for a window of windowHeight: whole 48 px rows of 30 % of the
// window, two to four of them, plus the padding.
int emojiPanelHeight(int windowHeight);
// Columns of a grid of width px: one per 48 px, 1 to 48.
int emojiColumns(int width);

// The emoji panel under the composer ("emojiPanelBox"): a scrolling grid of the 48 emoji
// ("emoji-" + index); a tap hands the emoji to onChoose. While it shows, Escape (the
// desktop's back) closes it through onClose instead of leaving the room.
class EmojiPicker final : public QWidget {
    Q_OBJECT
public:
    EmojiPicker(std::function<void(const QString& emoji)> onChoose, std::function<void()> onClose, QWidget* parent = nullptr);
    ~EmojiPicker() override;

    // Sizes the panel for the window it sits in.
    void fitToWindow(int windowHeight);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layOutGrid();

    std::function<void(const QString&)> m_onChoose;
    std::function<void()> m_onClose;
    QScrollArea* m_scroll;
    QWidget* m_grid;
    QList<QWidget*> m_cells;
};

} // namespace ravolin
