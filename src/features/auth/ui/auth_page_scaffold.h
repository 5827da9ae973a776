#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace ravolin {

class AuthBackground;
class AutoFitHeadline;
class BrandMark;
class ThemedText;

// The frame of the sign-in, sign-up, reset and verification pages over the auth
// background: a top row 56 high (a back button when the page has a back action, then the
// brand mark), the headline that shrinks until its longest word fits, an optional
// subtitle, then the page's own controls at full width. The column scrolls; with a form
// key it carries that key.
class AuthPageScaffold final : public QWidget {
    Q_OBJECT
public:
    AuthPageScaffold(const QString& title, std::optional<QString> subtitle = std::nullopt,
                     std::optional<QString> formKey = std::nullopt, std::function<void()> backAction = {},
                     QWidget* parent = nullptr);

    // Adds a control below the ones added before, stretched to the column's width.
    void addChild(QWidget* child);
    // Adds a control centred in the column at its own width.
    void addCentredChild(QWidget* child);
    void addSpacing(int pixels);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);

    AutoFitHeadline* headline() const { return m_headline; }
    ThemedText* subtitle() const { return m_subtitle; }
    // Null without a back action.
    QAbstractButton* backButton() const { return m_back; }
    QWidget* column() const { return m_column; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AuthBackground* m_background;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_body;
    QAbstractButton* m_back = nullptr;
    BrandMark* m_brand;
    AutoFitHeadline* m_headline;
    ThemedText* m_subtitle;
};

} // namespace ravolin
