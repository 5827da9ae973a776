#pragma once

#include "core/state/consumer_widget.h"
#include "features/media/jpeg_image.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

class QPushButton;
class QStackedWidget;

namespace ravolin {

class ChatRepository;
class FormErrorText;
class GroupNameField;
class GroupPhotoButton;
class LoadingView;
class MemberPicker;
class PrimaryActionButton;
class RvIconButton;
class SubmitGuard;
class ThemedText;

// "/home/chats/new-group": a group made in two steps. First the people (2 to 199 of the
// friends and chat peers), then the name and, if the user likes, a photo. Creating
// uploads the photo once (a retry after a failed creation sends the same one) and opens
// the new group's room.
class NewGroupScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit NewGroupScreen(QWidget* parent);
    ~NewGroupScreen() override;

    // The photo circle: pick and crop a photo.
    QCoro::Task<> pickPhoto();
    // "Create".
    QCoro::Task<> create();

    const QList<qint64>& selected() const { return m_selected; }
    bool isSecondStep() const { return m_secondStep; }
    const std::optional<QString>& uploadedAvatarId() const { return m_uploadedAvatarId; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    QWidget* buildSecondStep();
    void showStep(bool second);
    // What the error line shows: the screen's own error, else the guard's.
    std::optional<QString> formError() const;

    SubmitGuard* m_guard;
    QList<qint64> m_selected;
    bool m_secondStep = false;
    std::optional<JpegImage> m_photo;
    std::optional<QString> m_uploadedAvatarId;
    std::optional<QString> m_ownError;
    // The repository whose room list the people step follows.
    std::shared_ptr<ChatRepository> m_repository;
    QMetaObject::Connection m_roomsChanged;

    RvIconButton* m_back;
    ThemedText* m_title;
    ThemedText* m_selectedCount;
    QPushButton* m_next;
    QStackedWidget* m_steps;
    LoadingView* m_loading;
    MemberPicker* m_picker;
    GroupPhotoButton* m_photoButton;
    GroupNameField* m_name;
    ThemedText* m_chosenLine;
    FormErrorText* m_error;
    PrimaryActionButton* m_create;
};

} // namespace ravolin
