#pragma once

#include "core/async/completer.h"
#include "core/ui/media_icons.h"

#include <QVariant>
#include <QWidget>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace ravolin {

// A modal panel over the whole window (over the app's root, whose theme and texts it
// takes) on a dimmed backdrop: a sheet rising from the
// bottom edge, or a dialog card in the middle. A click on the backdrop or Escape
// dismisses it without a value; the window takes no input below it while it shows.
class ModalSheet final : public QWidget {
    Q_OBJECT
public:
    enum class Placement { bottom, centre };

    // Opens content (reparented into the panel) over anchor's window. maxHeight is the
    // share of the window's height the panel may take.
    static ModalSheet* open(QWidget* anchor, QWidget* content, Placement placement = Placement::bottom, qreal maxHeight = 0.9);
    ~ModalSheet() override;

    // Closes the panel with value (none: dismissed).
    void finish(std::optional<QVariant> value);
    SharedFuture<std::optional<QVariant>> result() const { return m_result.future(); }

    // The open sheet of anchor's window, or null.
    static ModalSheet* current(const QWidget* anchor);
    QWidget* panel() const { return m_panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ModalSheet(QWidget* anchor, QWidget* content, Placement placement, qreal maxHeight);
    void place();

    Placement m_placement;
    qreal m_maxHeight;
    QWidget* m_panel;
    QPointer<QWidget> m_previousFocus;
    Completer<std::optional<QVariant>> m_result;
};

// One entry of a sheet of choices.
struct SheetEntry {
    QString key;
    MediaIcon icon;
    QString text;
    QString value;
    bool enabled = true;
    bool danger = false;
};

// A column of tappable rows, one per entry; a tap closes the sheet with the entry's value.
QWidget* sheetEntriesView(const QList<SheetEntry>& entries, const std::function<void(const QString& value)>& onChoose);

// Shows entries as a bottom sheet; the value of the entry chosen, or none.
QCoro::Task<std::optional<QString>> showChoiceSheet(QWidget* anchor, QList<SheetEntry> entries, QString title = {});

// A flat text button of a dialog, keyed key, in color.
QPushButton* dialogButton(const QString& text, const QString& key, const QColor& color, QWidget* parent);

// A dialog with text (and a title when given) and two buttons; true only when confirm
// was pressed. The buttons carry cancelKey and confirmKey.
struct ConfirmDialog {
    QString title;
    QString text;
    QString cancelText;
    QString confirmText;
    QString cancelKey;
    QString confirmKey;
    bool dangerous = false;
};
QCoro::Task<bool> showConfirmDialog(QWidget* anchor, ConfirmDialog dialog);

} // namespace ravolin
