#pragma once

#include <QImage>
#include <QWidget>

class QScrollArea;

namespace ravolin {

class AutoFitText;
class BrandMark;

// The greeting beside the auth pages on wide windows: a rounded card with a soft accent
// gradient and bubbles, the brand mark, a headline and a line about the app.
class WelcomePanel final : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePanel(QWidget* parent = nullptr);

    AutoFitText* headline() const { return m_headline; }
    AutoFitText* body() const { return m_body; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the card's picture is drawn from; it is drawn again only when one of them changes.
    struct CardLook {
        QSize size;
        qreal pixelRatio = 0;
        QRgb accentSoft = 0;
        QRgb surface = 0;
        QRgb accent = 0;
        bool dark = false;
        bool operator==(const CardLook&) const = default;
    };

    QRectF cardRect() const;
    void arrange();
    QImage drawCard(const CardLook& look) const;

    QScrollArea* m_scroll;
    QWidget* m_column;
    BrandMark* m_brand;
    AutoFitText* m_headline;
    AutoFitText* m_body;
    CardLook m_cardLook;
    QImage m_card;
};

} // namespace ravolin
