#pragma once

#include "core/ui/app_icon.h"

#include <QList>
#include <QWidget>
#include <exception>
#include <functional>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace ravolin {

class ThemedText;

// Paints the whole of widget as a card of the profile: rounded by radius, bordered, in the
// surface colour.
void paintProfileCard(QWidget* widget, qreal radius);

// One line of the About card: an icon, the label small and muted above the value.
struct ProfileAboutRow {
    AppIcon icon;
    QString label;
    QString value;
    QString key;
};

// A profile's About card ("profileAbout"): its rows one under another with dividers
// between them; with no row, the given empty control in its place.
class ProfileAboutCard final : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of empty.
    ProfileAboutCard(QList<ProfileAboutRow> rows, QWidget* empty, QWidget* parent = nullptr);

    const QList<ProfileAboutRow>& rows() const { return m_rows; }

private:
    QList<ProfileAboutRow> m_rows;
};

// The title above a section of a profile: at least 48 high, in capitals (read as
// written), muted, with "See all" ("profileSeeAll") at its end when there is onSeeAll.
class ProfileSectionTitle final : public QWidget {
    Q_OBJECT
public:
    ProfileSectionTitle(const QString& title, std::function<void()> onSeeAll = {}, QWidget* parent = nullptr);

    ThemedText* titleLabel() const { return m_title; }
    QPushButton* seeAllButton() const { return m_seeAll; }

protected:
    bool event(QEvent* event) override;

private:
    ThemedText* m_title;
    QPushButton* m_seeAll = nullptr;
};

// A user's post list that failed: the failure's text (the generic one where it has
// none) and "Try again" ("postsRetry").
class ProfileListError final : public QWidget {
    Q_OBJECT
public:
    ProfileListError(std::exception_ptr error, std::function<void()> onRetry, QWidget* parent = nullptr);

    ThemedText* message() const { return m_message; }
    QPushButton* retryButton() const { return m_retry; }

protected:
    bool event(QEvent* event) override;

private:
    void retranslate();

    std::exception_ptr m_error;
    ThemedText* m_message;
    QPushButton* m_retry;
};

// A user's post list on its way: a centred progress indicator.
class ProfileListLoading final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileListLoading(QWidget* parent = nullptr);
};

} // namespace ravolin
