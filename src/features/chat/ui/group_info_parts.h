#pragma once

#include "core/ui/app_icon.h"
#include "core/ui/person_tile.h"
#include "core/ui/tap_target.h"

namespace ravolin {

// The parts of a person row of the group screens: leading, title, and optionally the
// trailing control and the second line.
PersonTileParts rowParts(QWidget* leading, const QString& title, QWidget* trailing = nullptr, QWidget* subtitle = nullptr);

// An action of a group's header: its icon in a 37 px rounded square above its label.
// Without an action (while another one runs) it is drawn at half strength and does nothing.
class GroupActionButton final : public TapTarget {
    Q_OBJECT
public:
    GroupActionButton(AppIcon icon, const QString& key, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void tapActionChanged() override { update(); }

private:
    AppIcon m_icon;
    QString m_label;
};

// An icon on a soft accent disc, the leading part of a row among avatars.
class IconDisc final : public QWidget {
    Q_OBJECT
public:
    IconDisc(AppIcon icon, int diameter, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    int m_diameter;
};

// A member's role as a small pill: "Owner" or "Admin".
class RoleBadge final : public QWidget {
    Q_OBJECT
public:
    explicit RoleBadge(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace ravolin
