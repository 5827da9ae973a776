#pragma once

#include <QCoroTask>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace ravolin {

// How a launched address opens.
enum class LaunchMode { externalApplication };

// Opens addresses with the system; answers whether it did (it may also fail).
class LinkLauncher {
public:
    virtual ~LinkLauncher() = default;
    virtual QCoro::Task<bool> launch(const QUrl& url, LaunchMode mode) = 0;
};

// Opens a page in the system's browser. pageUrl gives the page's address for a
// language code; the code is that of the texts in force at context. A launcher that
// fails is logged ("link not opened (" + its type + ")"); when the page did not open,
// "Couldn't open the link" shows in a snack bar. Fails with nothing but LifetimeEnded,
// when context goes before the launcher answers.
QCoro::Task<> openExternalLink(QWidget* context, std::shared_ptr<LinkLauncher> launcher,
                               std::function<QUrl(const QString& languageCode)> pageUrl);

} // namespace ravolin
