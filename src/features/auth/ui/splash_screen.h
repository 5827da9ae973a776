#pragma once

#include <QWidget>

namespace ravolin {

class ProgressSpinner;

// Shown while the stored session is being restored: one progress indicator, centred.
class SplashScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

private:
    ProgressSpinner* m_spinner;
};

} // namespace ravolin
