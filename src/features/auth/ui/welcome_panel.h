#pragma once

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
    QRectF cardRect() const;
    void arrange();

    QScrollArea* m_scroll;
    QWidget* m_column;
    BrandMark* m_brand;
    AutoFitText* m_headline;
    AutoFitText* m_body;
};

} // namespace ravolin
