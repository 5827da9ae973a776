/*
 * Shows a plain-text editor inside a painted, rounded box that grows with the text from one to
 * five lines and then scrolls. The outer widget owns the box, the hint and the height, and the
 * inner editor holds the text, cursor and selection. A text change or a new document size leads to
 * fitHeight(), which recounts the wrapped lines, fixes the widget's height and places the editor.
 * Keys and focus changes of the editor pass through eventFilter() first, where the owner's filter
 * may take a key. A flag held during setValue() keeps program text from counting as an edit.
 */
#include "features/chat/ui/composer_field.h"

#include "core/theme/chat_colors.h"
#include "core/theme/text_style.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace ravolin {

namespace {

// Lines the field shows before it scrolls.
constexpr int kMinLines = 1;
constexpr int kMaxLines = 5;
// Size of the text.
constexpr int kTextSize = 14;

// Read from the light scheme with an empty hint because nothing but the padding is used; the
// colours and the least height are looked up for the widget's own theme.
QMargins contentPadding() {
    return ChatColors::inputDecoration(ChatColors::light(), QString()).contentPadding;
}

} // namespace

ComposerField::ComposerField(QWidget* parent) : QWidget(parent), m_editor(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("composerField"));
    m_editor->setObjectName(QStringLiteral("messageField"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(TextStyle(kTextSize).font());
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setTabChangesFocus(true);
    // fitHeight() allows exactly the line heights for the text, so a document margin would cut
    // into the last line and shift the text away from the painted hint.
    m_editor->document()->setDocumentMargin(0);
    // The box is painted here; only the editor's fill is left out, its text colours follow the theme.
    QPalette transparentBase = m_editor->palette();
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(transparentBase);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        emit textChanged();
        if (!m_settingValue) {
            emit edited();
        }
        fitHeight();
        update();
    });
    // A new width can wrap the text differently without changing it, so the height follows the
    // layout as well as textChanged.
    connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

QString ComposerField::text() const {
    return m_editor->toPlainText();
}

int ComposerField::cursorPosition() const {
    return m_editor->textCursor().position();
}

int ComposerField::selectionStart() const {
    return m_editor->textCursor().selectionStart();
}

int ComposerField::selectionEnd() const {
    return m_editor->textCursor().selectionEnd();
}

// setPlainText() emits textChanged before it returns, so the flag has to be set around it. For
// "hello", cursor -1 gives 5, 2 stays 2 and 9 is held at 5.
void ComposerField::setValue(const QString& text, int cursor) {
    m_settingValue = true;
    m_editor->setPlainText(text);
    QTextCursor moved = m_editor->textCursor();
    moved.setPosition(cursor < 0 ? int(text.size()) : std::clamp(cursor, 0, int(text.size())));
    m_editor->setTextCursor(moved);
    m_settingValue = false;
}

void ComposerField::setHint(const QString& hint) {
    m_hint = hint;
    m_editor->setAccessibleName(hint);
    update();
}

int ComposerField::hintWidth() const {
    return m_editor->fontMetrics().horizontalAdvance(m_hint);
}

void ComposerField::setKeyFilter(std::function<bool(QKeyEvent* event)> filter, std::function<bool()> escapeWanted) {
    m_keyFilter = std::move(filter);
    m_escapeWanted = std::move(escapeWanted);
}

// Counts lines as wrapped, not paragraphs: one paragraph wrapped to three lines and an empty one
// make 4. A block not laid out yet counts as one.
int ComposerField::textLines() const {
    int lines = 0;
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return lines;
}

int ComposerField::visibleLines() const {
    return std::clamp(textLines(), kMinLines, kMaxLines);
}

QSize ComposerField::sizeHint() const {
    const QMargins padding = contentPadding();
    const InputDecoration decoration = ChatColors::inputDecoration(ChatColors::of(this), m_hint);
    const int height = visibleLines() * m_editor->fontMetrics().lineSpacing() + padding.top() + padding.bottom();
    return {200, std::max(decoration.minHeight, height)};
}

QSize ComposerField::minimumSizeHint() const {
    return {80, sizeHint().height()};
}

void ComposerField::fitHeight() {
    const QMargins padding = contentPadding();
    const int height = sizeHint().height();
    // Setting the height can raise a Resize, which event() sends back here; comparing first ends
    // that round.
    if (height != this->height() || maximumHeight() != height) {
        setFixedHeight(height);
    }
    const int lineSpacing = m_editor->fontMetrics().lineSpacing();
    const int textHeight = visibleLines() * lineSpacing;
    // Beyond five lines the text scrolls inside the field.
    m_editor->setVerticalScrollBarPolicy(textLines() > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Centres the text: with a height of 44 and one line of 18, the editor starts at 13.
    m_editor->setGeometry(padding.left(), (height - textHeight) / 2, width() - padding.left() - padding.right(),
                          std::max(lineSpacing, textHeight));
}

bool ComposerField::event(QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
        fitHeight();
    }
    return QWidget::event(event);
}

bool ComposerField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor) {
        // ShortcutOverride comes before the key press; accepting it makes Escape arrive here as a
        // KeyPress instead of firing a shortcut.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && m_escapeWanted && m_escapeWanted()) {
                // The field answers Escape itself rather than going back.
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress && m_keyFilter) {
            auto* key = static_cast<QKeyEvent*>(event);
            // An unwanted Escape skips the owner's filter and goes on to the editor.
            if (key->key() == Qt::Key_Escape && !(m_escapeWanted && m_escapeWanted())) {
                return false;
            }
            if (m_keyFilter(key)) {
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The border colour depends on the editor's focus, but it is this widget that paints
            // it.
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ComposerField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const InputDecoration decoration = ChatColors::inputDecoration(ChatColors::of(this), m_hint);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_editor->hasFocus() ? decoration.focusedBorder : decoration.border, decoration.borderWidth));
    painter.setBrush(decoration.fill);
    painter.drawRoundedRect(box, decoration.cornerRadius, decoration.cornerRadius);
    if (m_editor->document()->isEmpty() && !m_hint.isEmpty()) {
        painter.setPen(decoration.hintColor);
        painter.setFont(m_editor->font());
        // The hint takes the editor's rectangle and font, so it stands where the first typed
        // character will.
        const QRect textBox = m_editor->geometry();
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         m_editor->fontMetrics().elidedText(m_hint, Qt::ElideRight, textBox.width()));
    }
}

} // namespace ravolin
