/*
 * Puts a plain text editor inside a widget that paints the box around it and keeps an error line
 * and a counter underneath. The editor has no frame or background of its own and asks its owner to
 * repaint when the focus changes. A text change first refits the height and then runs the change
 * callback. Validation happens only in validate, which stores the error that the outline's colour
 * depends on.
 */
#include "features/me/bio_field.h"

#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

// The box's corners and outlines, as the one-line fields have them.
constexpr qreal kBoxRadius = 14;
constexpr qreal kIdleBorder = 1;
constexpr qreal kFocusedBorder = 1.5;
// Space between the outline and the text, as the one-line fields keep it.
constexpr int kTextInset = 16;
constexpr int kTextTopInset = 12;
// The box shows at least and at most this many lines.
constexpr int kMinLines = 2;
constexpr int kMaxLines = 5;

} // namespace

class BioField::Box final : public QPlainTextEdit {
public:
    explicit Box(BioField* owner) : QPlainTextEdit(owner), m_owner(owner) {
        setFrameShape(QFrame::NoFrame);
        setFont(TextTheme::app().bodyLarge.font());
        // The text document adds a margin of 4 by itself, so 4 is taken off here: 12 + 4 gives the
        // 16 at the sides, and 8 + 4 the 12 at the top.
        setViewportMargins(kTextInset - 4, kTextTopInset - 4, kTextInset - 4, kTextTopInset - 4);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves to the next widget and is not typed into the text.
        setTabChangesFocus(true);
        QPalette transparentBase = palette();
        // The base colour and the viewport's fill are both switched off, so that the surface
        // painted by the owner shows behind the text.
        transparentBase.setColor(QPalette::Base, Qt::transparent);
        setPalette(transparentBase);
        viewport()->setAutoFillBackground(false);
    }

protected:
    // The owner draws the outline, which follows the focus.
    void focusInEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusInEvent(event);
        m_owner->update();
    }

    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        m_owner->update();
    }

private:
    BioField* m_owner;
};

BioField::BioField(const QString& key, QWidget* parent)
    : QWidget(parent),
      m_editor(new Box(this)),
      m_errorLine(new ThemedText(QString(), TextTheme::app().bodySmall, PaletteRole::danger, this)),
      m_counter(new ThemedText(QString(), TextTheme::app().bodySmall, PaletteRole::textSecondary, this)) {
    m_editor->setObjectName(key);
    m_errorLine->setObjectName(key + QStringLiteral("Error"));
    m_counter->setObjectName(key + QStringLiteral("Counter"));
    m_errorLine->setWordWrap(true);
    m_errorLine->hide();
    m_counter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_editor);
    auto* below = new QHBoxLayout;
    below->setContentsMargins(4, 0, 4, 0);
    below->addWidget(m_errorLine, 1);
    below->addStretch(0);
    below->addWidget(m_counter, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(below);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (m_onChanged) {
            // Called through a copy, so that the running function stays alive even if it replaces
            // itself with setOnChanged.
            const auto action = m_onChanged;
            action();
        }
    });
    // No textChanged has come yet, so the first height is set here.
    fitHeight();
}

QString BioField::text() const {
    return m_editor->toPlainText();
}

// Setting the text emits textChanged, so a text set from code also refits the height and runs the
// change callback.
void BioField::setText(const QString& text) {
    m_editor->setPlainText(text);
}

void BioField::setCounterText(const QString& text) {
    m_counter->setText(text);
}

// With no validator the text passes and an earlier error is cleared. The repaint is needed because
// the outline is drawn from m_error.
bool BioField::validate() {
    m_error = m_validator ? m_validator(text()) : std::nullopt;
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    update();
    return !m_error;
}

void BioField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    const bool focused = m_editor->hasFocus();
    const qreal width = focused ? kFocusedBorder : kIdleBorder;
    // A stroke lies half on each side of its path. Moving the path in by half the width, 0.75 when
    // focused, keeps the outline within the editor's rectangle.
    const qreal inset = width / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_editor->geometry()).adjusted(inset, inset, -inset, -inset), kBoxRadius, kBoxRadius);
    painter.fillPath(shape, palette.surface);
    // An error wins over the focus, so a focused box with an error keeps the danger colour.
    painter.setPen(QPen(m_error ? palette.danger : focused ? palette.accent : palette.border, width));
    painter.drawPath(shape);
}

void BioField::fitHeight() {
    // Lines as laid out at the present width, wrapped lines counted.
    int lines = 0;
    // A block that is not laid out yet may have no lines, so each block counts as at least one.
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next()) {
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    // One line still gets the height of two, and nine get that of five. With a line spacing of 20,
    // three lines make 3 * 20 + 24 = 84. The scroll bar is allowed only past five lines.
    const int shown = std::clamp(lines, kMinLines, kMaxLines);
    m_editor->setFixedHeight(shown * m_editor->fontMetrics().lineSpacing() + 2 * kTextTopInset);
    m_editor->setVerticalScrollBarPolicy(lines > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

} // namespace ravolin
