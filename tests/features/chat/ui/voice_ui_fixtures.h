#pragma once

#include "core/l10n/app_localizations.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_scope.h"
#include "features/chat/ui/voice_message_bubble.h"
#include "support/app_look.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

namespace ravolin::test {

// A window with the app's theme and texts, where the voice widgets are put to test.
class VoiceUiHost {
public:
    explicit VoiceUiHost(bool mongolian = false, const AppTheme& theme = AppTheme::light())
        : m_root((installAppLook(), std::make_unique<QWidget>())) {
        new ThemeScope(m_root.get(), theme);
        new LocalizationsScope(m_root.get(), mongolian ? std::shared_ptr<const AppLocalizations>(std::make_shared<AppLocalizationsMn>())
                                                       : std::make_shared<AppLocalizationsEn>());
        m_root->setAutoFillBackground(true);
    }

    QWidget& root() { return *m_root; }

private:
    std::unique_ptr<QWidget> m_root;
};

// A mouse event with the buttons held, at a position inside widget, sent straight to it.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The colours a voice message takes from the bubble of others' messages and of mine.
inline VoiceBubbleColors othersVoiceColors(const AppTheme& theme) {
    const ChatColors& chat = theme.isDark() ? ChatColors::dark() : ChatColors::light();
    const AppPalette& palette = theme.isDark() ? AppPalette::dark() : AppPalette::light();
    QColor faded = palette.accent;
    faded.setAlphaF(0.78);
    return {chat.otherText, chat.otherMeta, palette.accent, faded, palette.accentStrong};
}

inline VoiceBubbleColors ownVoiceColors(const AppTheme& theme) {
    const ChatColors& chat = theme.isDark() ? ChatColors::dark() : ChatColors::light();
    return {chat.ownText, chat.ownMeta, chat.ownText, QColor(0, 0, 0, 0xB8), chat.ownText};
}

} // namespace ravolin::test
