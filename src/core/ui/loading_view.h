#pragma once

#include <QWidget>
#include <optional>

namespace ravolin {

class ProgressSpinner;
class ThemedText;

// A centred spinner with a label under it ("Loading" unless given).
class LoadingView final : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);

    void setLabel(std::optional<QString> label);
    ThemedText* labelText() const { return m_label; }
    ProgressSpinner* spinner() const { return m_spinner; }

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();

    std::optional<QString> m_givenLabel;
    ProgressSpinner* m_spinner;
    ThemedText* m_label;
};

} // namespace ravolin
