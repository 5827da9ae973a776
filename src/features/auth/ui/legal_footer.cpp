/*
 * Shows one translated sentence with two inline links and opens the legal page whose link is
 * activated. The sentence is built as HTML in showText, which event() runs when the texts are due
 * or the palette changes, since the colours are written into the markup. Heights are kept per
 * width and dropped when the font, style, contents area or text changes.
 */
#include "features/auth/ui/legal_footer.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/state/provider_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/legal_page.h"
#include "core/ui/system_link_launcher.h"

#include <QEvent>

namespace ravolin {

namespace {

// Line height of the paragraph, as a multiple of the font size.
constexpr int kLineHeightPercent = 150;

// The name becomes the href and comes back through linkActivated, so it is an identifier and not
// an address. Only the text is escaped: name has to be plain.
QString link(const QString& name, const QString& text, const QColor& color) {
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; font-weight:700; text-decoration:underline;\">%3</a>")
        .arg(name, color.name(), text.toHtmlEscaped());
}

} // namespace

LegalFooter::LegalFooter(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("legalNotice"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFont(TextTheme::app().bodySmall.font());
    connect(this, &QLabel::linkActivated, this, [this](const QString& name) {
        // A name other than "terms" opens the privacy page, so a third link would need its own
        // case here.
        openPage(name == QStringLiteral("terms") ? LegalPage::terms : LegalPage::privacy);
    });
}

void LegalFooter::openPage(LegalPage page) {
    ProviderContainer* container = ProviderScope::findContainer(this);
    if (!container) {
        // Without a provider container there is no launcher to read, so the tap does nothing.
        return;
    }
    detach(openExternalLink(this, container->read(linkLauncherProvider),
                            [page](const QString& languageCode) { return legalPageUrl(page, languageCode); }),
           QStringLiteral("legal page not opened"));
}

int LegalFooter::heightForWidth(int width) const {
    // The base class is named outright, so that measuring does not call this override again.
    return m_heights.at(width, [this](int measured) { return QLabel::heightForWidth(measured); });
}

bool LegalFooter::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        m_heights.clear();
        break;
    default:
        break;
    }
    if (needsTexts(this, event) || event->type() == QEvent::PaletteChange) {
        showText();
    }
    return QLabel::event(event);
}

void LegalFooter::showText() {
    // Without a localizations scope the language is unknown; the text stays as it is until an
    // event asks for it again.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppPalette& palette = AppPalette::of(this);
    const QColor accent = palette.accent;
    const bool mongolian = isMongolian(appLocalizationsOf(this));
    const QString terms = link(QStringLiteral("terms"), mongolian ? QStringLiteral("Үйлчилгээний нөхцөл") : QStringLiteral("Terms of Service"), accent);
    const QString privacy = link(QStringLiteral("privacy"), mongolian ? QStringLiteral("Нууцлалын бодлого") : QStringLiteral("Privacy Policy"), accent);
    const QString body = mongolian ? QStringLiteral("Үргэлжлүүлснээр та %1 болон %2-ыг зөвшөөрч байна.").arg(terms, privacy)
                                   : QStringLiteral("By continuing you agree to the %1 and the %2.").arg(terms, privacy);
    // Dropped before setText, which makes the layout ask for heights of the new text.
    m_heights.clear();
    // The body goes in last, so no later arg() can fill a marker inside it. The second marker and
    // its percent sign give "line-height:150%".
    setText(QStringLiteral("<div style=\"color:%1; line-height:%2%;\">%3</div>")
                .arg(palette.textSecondary.name())
                .arg(kLineHeightPercent)
                .arg(body));
    // The same sentence without markup; a change to the wording above has to be made here too.
    setAccessibleName(mongolian ? QStringLiteral("Үргэлжлүүлснээр та Үйлчилгээний нөхцөл болон Нууцлалын бодлого-ыг зөвшөөрч байна.")
                                : QStringLiteral("By continuing you agree to the Terms of Service and the Privacy Policy."));
}

} // namespace ravolin
