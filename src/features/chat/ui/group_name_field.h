#pragma once

#include <QWidget>

class QLineEdit;

namespace ravolin {

class ThemedText;

// A group name's field: its label ("Group name"), one line of at most 100 characters as
// the user sees them, and the count of them. Code points are checked where the name is
// sent, so a name of wide characters that fits here may still be refused there.
class GroupNameField final : public QWidget {
    Q_OBJECT
public:
    // The most characters the field takes.
    static constexpr int kMaxCharacters = 100;

    GroupNameField(const QString& key, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);

signals:
    void edited();

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();
    void refresh();

    ThemedText* m_label;
    QLineEdit* m_edit;
    ThemedText* m_counter;
};

} // namespace ravolin
