#pragma once

#include "core/state/consumer_widget.h"

#include <QCoroTask>

class QPushButton;

namespace ravolin {

class PrimaryActionButton;
class SubmitGuard;
class ThemedText;

// "/restore-failed": the stored session could not be restored. It shows why (from the
// session state), tries again, or signs out so the user can sign in afresh.
class RestoreFailedScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit RestoreFailedScreen(QWidget* parent);
    ~RestoreFailedScreen() override;

    QCoro::Task<> retry();
    QCoro::Task<> signInAgain();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    SubmitGuard* m_guard;
    ThemedText* m_message;
    PrimaryActionButton* m_retry;
    QPushButton* m_signInAgain;
    bool m_leaving = false;
};

} // namespace ravolin
