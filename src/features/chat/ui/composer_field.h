#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

namespace ravolin {

// The message field of the composer: a multi-line field (key "messageField") in the chat
// colours' field look, one to five lines high, with the hint while it is empty. Enter
// breaks the line; nothing in the field sends.
//
// Edits the user makes are told apart from text the program sets: both change the text,
// only the first is an edit.
class ComposerField final : public QWidget {
    Q_OBJECT
public:
    explicit ComposerField(QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QString text() const;
    // The cursor's position and the selection, in UTF-16 offsets.
    int cursorPosition() const;
    int selectionStart() const;
    int selectionEnd() const;
    // Sets the text with the cursor at cursor (negative: the end), as the program.
    void setValue(const QString& text, int cursor);
    void setHint(const QString& hint);
    const QString& hint() const { return m_hint; }
    // Whether the hint fits the field's width with room to spare.
    int hintWidth() const;

    // Keys the field offers to its owner first (page keys, Escape, the mention picker's
    // keys); true when the owner took the key. Escape is offered only when escapeWanted
    // says so, so that it otherwise goes back as everywhere.
    void setKeyFilter(std::function<bool(QKeyEvent* event)> filter, std::function<bool()> escapeWanted);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the text.
    void edited();
    // The text changed, by the user or by the program.
    void textChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    int textLines() const;
    int visibleLines() const;
    void fitHeight();

    QPlainTextEdit* m_editor;
    QString m_hint;
    bool m_settingValue = false;
    std::function<bool(QKeyEvent*)> m_keyFilter;
    std::function<bool()> m_escapeWanted;
};

} // namespace ravolin
