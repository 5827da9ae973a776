#pragma once

#include "core/l10n/localizations_scope.h"
#include "core/theme/theme_scope.h"
#include "features/chat/ui/message_list_view.h"
#include "support/app_look.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace ravolin::test {

// A message list filling a light, English window of its own, as a room lays it out. A
// test gives the view its actions and loaders, then shows the window.
class MessageListWindow {
public:
    MessageListWindow() {
        installAppLook();
        window = std::make_unique<QWidget>();
        new ThemeScope(window.get(), AppTheme::light());
        new LocalizationsScope(window.get(), std::make_shared<AppLocalizationsEn>());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        model = new MessageListModel(window.get());
        view = new MessageListView;
        layout->addWidget(view);
    }

    void showWindow(QSize size) {
        view->setModel(model);
        window->resize(size);
        window->show();
        QCoreApplication::processEvents();
    }

    void showRows(const std::vector<MessageRow>& rows) {
        std::vector<MessageRowPtr> shared;
        shared.reserve(rows.size());
        for (const MessageRow& row : rows) {
            shared.push_back(std::make_shared<const MessageRow>(row));
        }
        model->setList(MessageRowList(std::move(shared)));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    MessageListModel* model = nullptr;
    MessageListView* view = nullptr;
};

} // namespace ravolin::test
