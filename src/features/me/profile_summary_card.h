#pragma once

#include "features/auth/data/user_account.h"

#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace ravolin {

class CachedImageLoader;
class CardBox;
class ProfileAvatar;
class ThemedText;

// The signed-in account at the top of the account settings: the avatar, the name, the
// e-mail when there is one, and "Change profile photo". The button and a tap anywhere on
// the card open the profile editor (onEdit); announced as a button "Edit profile".
class ProfileSummaryCard final : public QWidget {
    Q_OBJECT
public:
    ProfileSummaryCard(std::shared_ptr<CachedImageLoader> mediaCache, std::function<void()> onEdit, QWidget* parent = nullptr);

    void setAccount(const UserAccount& account);
    ThemedText* nameLabel() const { return m_name; }
    ThemedText* emailLabel() const { return m_email; }
    QPushButton* changePhotoButton() const { return m_changePhoto; }
    ProfileAvatar* avatar() const { return m_avatar; }

protected:
    bool event(QEvent* event) override;

private:
    void showTexts();

    CardBox* m_card;
    ProfileAvatar* m_avatar;
    ThemedText* m_name;
    ThemedText* m_email;
    QPushButton* m_changePhoto;
};

} // namespace ravolin
