/*
 * Lays out a tappable card with the avatar on the left and the name, the e-mail and a text button
 * on the right, and fills it from an account. The constructor builds the widgets without any words
 * in them. The account's data then comes through setAccount, and the translated words through
 * showTexts, which the event handler calls when texts are due. The two touch different widgets, so
 * they can run in either order.
 */
#include "features/me/profile_summary_card.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"
#include "core/theme/text_style.h"
#include "core/ui/card_box.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/themed_text.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The avatar's diameter, the gap after it and the card's corners.
constexpr int kAvatarSize = 43;
constexpr int kAvatarGap = 14;
constexpr qreal kCardRadius = 14;

} // namespace

ProfileSummaryCard::ProfileSummaryCard(std::shared_ptr<CachedImageLoader> mediaCache, std::function<void()> onEdit, QWidget* parent)
    : QWidget(parent),
      m_avatar(new ProfileAvatar(std::move(mediaCache), 0, QString(), kAvatarSize)),
      m_name(new ThemedText(QString(), TextStyle(15, QFont::ExtraBold), PaletteRole::textPrimary)),
      m_email(new ThemedText(QString(), TextStyle(12, QFont::Normal), PaletteRole::textSecondary)),
      m_changePhoto(new QPushButton) {
    setObjectName(u"settingsProfileSummary"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_name->setObjectName(u"settingsProfileName"_s);
    m_name->setWordWrap(true);
    m_name->setMaxLines(2);
    m_email->setObjectName(u"settingsProfileEmail"_s);
    m_email->setWordWrap(true);
    m_email->setMaxLines(2);
    m_changePhoto->setObjectName(u"settingsChangePhoto"_s);
    setButtonVariant(m_changePhoto, ButtonVariant::text);
    // The card's own controls: their callbacks go with it.
    connect(m_changePhoto, &QPushButton::clicked, this, [onEdit] { onEdit(); });

    auto* inside = new QWidget;
    auto* row = new QHBoxLayout(inside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kAvatarGap);
    row->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(m_name);
    column->addWidget(m_email);
    column->addWidget(m_changePhoto, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    m_card = new CardBox(inside, QMargins(14, 14, 14, 10), kCardRadius);
    // The button's lambda holds its own copy of onEdit, so the original can be moved here. Moved
    // any earlier, the button would copy a function already emptied.
    m_card->setOnTap(std::move(onEdit));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(m_card);
}

void ProfileSummaryCard::setAccount(const UserAccount& account) {
    // No name and a name of white space alone both end as an empty string; " Ann " shows as "Ann"
    // in the label and goes to the avatar in that form.
    const QString name = account.displayName.value_or(QString()).trimmed();
    m_avatar->setColorNumber(account.id);
    m_avatar->setName(name);
    // Without a photo an empty id and link are still passed on, so that a second call for another
    // account does not skip the avatar.
    m_avatar->setPhotoLink(account.avatar ? account.avatar->id : QString(), account.avatar ? QUrl(account.avatar->url) : QUrl());
    m_name->setText(name);
    m_email->setText(account.email.value_or(QString()));
    // The row depends on the e-mail being present, not on its text: an empty but present one keeps
    // its row.
    m_email->setVisible(account.email.has_value());
}

bool ProfileSummaryCard::event(QEvent* event) {
    // Until a localizations scope is found from this widget the words stay unset; the event goes
    // on to QWidget either way.
    if (needsTexts(this, event) && LocalizationsScope::find(this)) {
        showTexts();
    }
    return QWidget::event(event);
}

void ProfileSummaryCard::showTexts() {
    m_changePhoto->setText(localizedText(this, u"Change profile photo"_s, u"Профайлын зураг солих"_s));
    m_card->setAccessibleName(localizedText(this, u"Edit profile"_s, u"Профайл засах"_s));
}

} // namespace ravolin
