#pragma once

#include <QWidget>

namespace ravolin {

// Frames a page that wide windows show as a dialog: centred with 24 px of margin, at
// most 560 by 720 px, on a raised surface-coloured card (key "rvDialogCard") with
// rounded corners and a 1 px border, the page clipped to the card.
class DialogCard final : public QWidget {
    Q_OBJECT
public:
    explicit DialogCard(QWidget* page, QWidget* parent = nullptr);

    QWidget* page() const { return m_page; }
    QWidget* card() const;

    // Where the card goes in an area of the given size.
    static QRect cardGeometry(const QSize& area);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Card;
    class Outline;

    QWidget* m_page;
    Card* m_card;
    Outline* m_outline;
};

} // namespace ravolin
