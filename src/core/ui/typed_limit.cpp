#include "core/ui/typed_limit.h"

#include "core/util/graphemes.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace ravolin {

void limitTypedCharacters(QPlainTextEdit* field, int maxCharacters) {
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, maxCharacters] {
        const QString text = field->toPlainText();
        if (graphemeCount(text) > maxCharacters) {
            const QSignalBlocker quiet(field);
            field->setPlainText(firstGraphemes(text, maxCharacters));
            field->moveCursor(QTextCursor::End);
        }
    });
}

} // namespace ravolin
