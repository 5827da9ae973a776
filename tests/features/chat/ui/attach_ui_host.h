#pragma once

#include "core/async/run_task.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_scope.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/snack_bar_host.h"
#include "support/app_look.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace ravolin::test {

// A shown window with the app's look, a theme, the texts of one language and a snack
// bar host, as the app root gives its screens; the widget under test goes in body().
class AttachUiHost {
public:
    explicit AttachUiHost(bool mongolian = false, bool dark = false, QSize size = {420, 760}) : m_window(makeWindow()) {
        new ThemeScope(m_window.get(), dark ? AppTheme::dark() : AppTheme::light());
        std::shared_ptr<const AppLocalizations> texts;
        if (mongolian) {
            texts = std::make_shared<AppLocalizationsMn>();
        } else {
            texts = std::make_shared<AppLocalizationsEn>();
        }
        new LocalizationsScope(m_window.get(), texts);
        m_window->setAutoFillBackground(true);
        m_layout = new QVBoxLayout(m_window.get());
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_snacks = new SnackBarHost(m_window.get());
        m_window->resize(size);
        m_window->show();
        QApplication::processEvents();
    }

    QWidget& window() { return *m_window; }
    void add(QWidget* widget, int stretch = 0) { m_layout->addWidget(widget, stretch); }
    SnackBarHost& snacks() { return *m_snacks; }

    // The open sheet or dialog, waiting for it to show up.
    ModalSheet* sheet() {
        waitUntil([this] { return ModalSheet::current(m_window.get()) != nullptr; });
        return ModalSheet::current(m_window.get());
    }
    template <typename W = QWidget>
    W* find(const QString& key) {
        return m_window->findChild<W*>(key);
    }
    // Clicks the child with key in its middle.
    void tap(const QString& key) {
        QWidget* target = find(key);
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

private:
    static std::unique_ptr<QWidget> makeWindow() {
        installAppLook();
        return std::make_unique<QWidget>();
    }

    std::unique_ptr<QWidget> m_window;
    QVBoxLayout* m_layout;
    SnackBarHost* m_snacks;
};

} // namespace ravolin::test
