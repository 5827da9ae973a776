#include "core/l10n/localizations_scope.h"
#include "core/theme/theme_scope.h"
#include "core/ui/themed_text.h"
#include "features/auth/ui/auth_background.h"
#include "features/auth/ui/auth_bubble.h"
#include "features/auth/ui/auth_layout.h"
#include "features/auth/ui/auth_page_scaffold.h"
#include "features/auth/ui/auto_fit_text.h"
#include "features/auth/ui/diagonal_gradient.h"
#include "features/auth/ui/welcome_panel.h"

#include <QAbstractButton>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

// A window with the theme (light unless given) and English texts, as the app root gives its pages.
struct Host {
    explicit Host(const AppTheme& theme = AppTheme::light()) : root(std::make_unique<QWidget>()) {
        new ThemeScope(root.get(), theme);
        new LocalizationsScope(root.get(), std::make_shared<AppLocalizationsEn>());
    }
    std::unique_ptr<QWidget> root;
};

// A bubble painted on a clear square of its own, its circle at the margin.
QImage paintedBubble(const AuthBubblePicture& picture, const AppPalette& palette, bool dark) {
    const int margin = picture.margin(dark);
    const int side = static_cast<int>(std::ceil(picture.diameter())) + 2 * margin;
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    picture.paint(painter, QPointF(margin, margin), palette, dark);
    return canvas;
}

// What the panel paints itself (its card), without the texts above it.
QImage welcomeCard(WelcomePanel& panel) {
    QImage card(panel.size(), QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    panel.render(&card, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return card;
}

// The card of a welcome panel of size in a window of theme, as it shows.
QImage shownWelcomeCard(const AppTheme& theme, QSize size) {
    Host host(theme);
    auto* panel = new WelcomePanel(host.root.get());
    panel->resize(size);
    host.root->show();
    return welcomeCard(*panel);
}

} // namespace

TEST(AuthBubblePicture, AKeptPictureServesOnlyTheColoursItWasMadeWith) {
    const AuthBubblePicture shadowed(60, 2);
    AppPalette otherAccent = AppPalette::dark();
    otherAccent.accent = QColor(0x20, 0xA0, 0x60);
    const QImage first = paintedBubble(shadowed, AppPalette::dark(), true);
    const QImage recoloured = paintedBubble(shadowed, otherAccent, true);
    EXPECT_NE(recoloured, first);
    EXPECT_EQ(paintedBubble(shadowed, AppPalette::dark(), true), first);
}

// A soft white disc on a transparent field, and the same with one tinted pixel in the
// far corner, out of the blur's reach of the disc: the first takes the white picture's
// single-channel blur, the second the blur of every channel.
TEST(BlurImage, AWhitePictureBlursAsEveryChannelWould) {
    QImage white(120, 120, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::transparent);
    {
        QPainter painter(&white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
        QLinearGradient fill(QPointF(10, 10), QPointF(70, 70));
        fill.setColorAt(0, QColor(255, 255, 255, 217));
        fill.setColorAt(1, QColor(255, 255, 255, 77));
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(10, 10, 60, 60));
    }
    QImage tinted = white.copy();
    tinted.setPixel(119, 119, qRgba(0, 0, 80, 80));
    for (const qreal radius : {2.0, 9.0}) {
        SCOPED_TRACE(radius);
        QImage fast = white;
        QImage reference = tinted;
        blurImage(fast, radius);
        blurImage(reference, radius);
        ASSERT_EQ(fast.format(), QImage::Format_ARGB32_Premultiplied);
        bool blurred = false;
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 90; ++x) {
                ASSERT_EQ(fast.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
                blurred = blurred || fast.pixel(x, y) != white.pixel(x, y);
            }
        }
        EXPECT_TRUE(blurred);
        EXPECT_EQ(qRed(fast.pixel(40, 40)), qAlpha(fast.pixel(40, 40))) << "the blurred disc stays white";
        EXPECT_GT(qAlpha(fast.pixel(40, 40)), 0);
    }
}

// Three passes of a box blur of every channel, the pixels outside the picture clear, each
// window's sum divided down: the blur as written out plainly.
QImage plainBoxBlur(QImage image, int boxRadius) {
    const int window = 2 * boxRadius + 1;
    const auto blurLine = [&](int length, const std::function<QRgb&(int)>& at) {
        std::vector<QRgb> was(length);
        for (int i = 0; i < length; ++i) {
            was[i] = at(i);
        }
        for (int i = 0; i < length; ++i) {
            int sum[4] = {};
            for (int j = i - boxRadius; j <= i + boxRadius; ++j) {
                const QRgb pixel = j < 0 || j >= length ? 0 : was[j];
                sum[0] += qAlpha(pixel);
                sum[1] += qRed(pixel);
                sum[2] += qGreen(pixel);
                sum[3] += qBlue(pixel);
            }
            at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < image.height(); ++y) {
            blurLine(image.width(), [&](int x) -> QRgb& { return reinterpret_cast<QRgb*>(image.scanLine(y))[x]; });
        }
        for (int x = 0; x < image.width(); ++x) {
            blurLine(image.height(), [&](int y) -> QRgb& { return reinterpret_cast<QRgb*>(image.scanLine(y))[x]; });
        }
    }
    return image;
}

TEST(BlurImage, AColouredPictureBlursAsAPlainBoxBlurOfEveryChannelWould) {
    // Premultiplied pixels of every alpha and hue, from a fixed seed.
    QImage coloured(37, 23, QImage::Format_ARGB32_Premultiplied);
    quint32 seed = 12345;
    const auto next = [&seed](int below) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(below));
    };
    for (int y = 0; y < coloured.height(); ++y) {
        for (int x = 0; x < coloured.width(); ++x) {
            const int alpha = next(256);
            coloured.setPixel(x, y, qRgba(next(alpha + 1), next(alpha + 1), next(alpha + 1), alpha));
        }
    }
    // Box radii of 1, 5 and 40: the last reaches past the picture's width and height.
    const std::pair<qreal, int> radii[] = {{2.0, 1}, {9.0, 5}, {70.0, 40}};
    for (const auto& [radius, boxRadius] : radii) {
        QImage blurred = coloured;
        blurImage(blurred, radius);
        EXPECT_EQ(blurred, plainBoxBlur(coloured, boxRadius)) << radius;
    }
}

TEST(WelcomePanel, ItsCardIsDrawnAgainWhenTheThemeOrTheSizeChanges) {
    Host host;
    auto* panel = new WelcomePanel(host.root.get());
    panel->resize(500, 700);
    host.root->show();
    const QImage light = welcomeCard(*panel);
    ThemeScope* scope = ThemeScope::find(panel);
    scope->setTheme(AppTheme::dark());
    ASSERT_TRUE(QTest::qWaitFor([scope] { return !scope->isAnimating(); }, 5000));
    const QImage dark = welcomeCard(*panel);
    EXPECT_NE(dark, light);
    EXPECT_EQ(dark, shownWelcomeCard(AppTheme::dark(), QSize(500, 700)));
    panel->resize(560, 700);
    EXPECT_EQ(welcomeCard(*panel), shownWelcomeCard(AppTheme::dark(), QSize(560, 700)));
}

TEST(FitFontSize, KeepsOrShrinksTheSizeByTheRules) {
    int measured = 0;
    // A word that fits, and an empty title (measure 0), keep the base size.
    EXPECT_EQ(fitFontSize(30, 200, [&](qreal) { return 150.0; }), 30);
    EXPECT_EQ(fitFontSize(30, 200, [&](qreal) { return 0.0; }), 30);
    // A word twice as wide as the space: one step to 30 × ½ × 0.98, then it fits.
    const qreal halved = fitFontSize(30, 100, [&](qreal size) { return size * 200 / 30; });
    EXPECT_DOUBLE_EQ(halved, 30 * 0.5 * 0.98);
    // A step that would shrink by less than half a point shrinks by half a point.
    const qreal nearly = fitFontSize(10, 100, [&](qreal size) { return size >= 10 ? 100.5 : 99.0; });
    EXPECT_DOUBLE_EQ(nearly, 9.5);
    // Never below 4, however wide the word stays.
    EXPECT_EQ(fitFontSize(30, 10, [&](qreal) { return 1e6; }), kAutoFitMinFontSize);
    // After 40 steps it keeps its last size although the word still does not fit.
    measured = 0;
    const qreal capped = fitFontSize(100, 100, [&](qreal) {
        ++measured;
        return 101.0;
    });
    EXPECT_EQ(measured, 1 + kAutoFitMaxSteps);
    EXPECT_NEAR(capped, 100 * std::pow(0.98 * 100 / 101, kAutoFitMaxSteps), 1e-9);
}

TEST(AutoFitHeadline, ALongWordShrinksToTheWidthAndAShortTitleKeepsItsSize) {
    Host host;
    auto* headline = new AutoFitHeadline(QStringLiteral("Supercalifragilistic"), TextStyle(30, QFont::ExtraBold), host.root.get());
    headline->resize(120, 200);
    EXPECT_LT(headline->fittedFontSize(), 30);
    EXPECT_GE(headline->fittedFontSize(), kAutoFitMinFontSize);
    headline->setText(QStringLiteral("Hi"));
    EXPECT_EQ(headline->fittedFontSize(), 30);
}

TEST(AutoFitText, AMeasureAtAWidthFollowsTheTextAndTheSpaceItFitsInto) {
    struct Case {
        const char* name;
        std::function<void(AutoFitText&)> change;
    };
    const Case cases[] = {
        {"a longer text", [](AutoFitText& text) { text.setText(QStringLiteral("Sign in to your account and carry on")); }},
        {"a narrower space", [](AutoFitText& text) { text.setMaximumTextWidth(60); }},
        {"no space of its own", [](AutoFitText& text) { text.setMaximumTextWidth(std::nullopt); }},
    };
    Host host;
    const auto made = [&host] {
        auto* text = new AutoFitText(QStringLiteral("Welcome"), TextStyle(30, QFont::ExtraBold), PaletteRole::textPrimary,
                                     host.root.get());
        text->setMaximumTextWidth(200);
        text->resize(160, 100);
        return text;
    };
    // The size hint, the fitted size and the heights at a few widths, each asked for twice.
    const auto measures = [](const AutoFitText& text) {
        QList<qreal> all{qreal(text.sizeHint().width()), qreal(text.sizeHint().height()), text.fittedFontSize()};
        for (const int width : {80, 160, 320}) {
            all << text.heightForWidth(width) << text.heightForWidth(width);
        }
        return all;
    };
    for (const Case& c : cases) {
        AutoFitText* text = made();
        const QList<qreal> before = measures(*text);
        c.change(*text);
        AutoFitText* fresh = made();
        c.change(*fresh);
        ASSERT_NE(measures(*fresh), before) << c.name;
        EXPECT_EQ(measures(*text), measures(*fresh)) << c.name;
    }
}

// The raster engine's own gradient over the same box, which the runs must match to within
// one level of a channel: boxes wide, tall, square, one pixel thin and single, gradients to
// the last pixel (a QRect's corner) and past it (a QRectF's), stops of the light and dark
// backgrounds, a steep black-to-white one and translucent ones.
TEST(DiagonalGradient, PaintsWhatTheRasterEnginePaintsForTheSameStops) {
    const QGradientStops light{{0, QColor(0xF7, 0xF6, 0xFF)}, {0.5, Qt::white}, {1, QColor(0xF4, 0xF9, 0xF6)}};
    const QGradientStops dark{{0, QColor(0x16, 0x17, 0x21)}, {0.5, QColor(0x12, 0x12, 0x18)}, {1, QColor(0x14, 0x16, 0x1C)}};
    const QGradientStops steep{{0, Qt::black}, {1, Qt::white}};
    const QGradientStops translucent{{0.2, QColor(255, 0, 0, 40)}, {0.7, QColor(0, 0, 255, 220)}};
    const struct {
        QSize size;
        QGradientStops stops;
        bool toTheLastPixel;
    } cases[] = {
        {{1280, 800}, light, true},  {{1280, 800}, dark, true},  {{552, 752}, dark, false}, {{300, 170}, steep, true},
        {{170, 300}, steep, false},  {{64, 64}, translucent, true}, {{1, 40}, steep, true}, {{40, 1}, steep, false},
        {{1, 1}, light, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " " << c.toTheLastPixel);
        const QSizeF span = c.toTheLastPixel ? QSizeF(c.size - QSize(1, 1)) : QSizeF(c.size);
        QImage reference(c.size, QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        {
            QLinearGradient gradient(QPointF(0, 0), QPointF(span.width(), span.height()));
            gradient.setStops(c.stops);
            QPainter painter(&reference);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRect(QPoint(), c.size), gradient);
        }
        const QImage runs = diagonalGradient(c.size, span, c.stops);
        ASSERT_EQ(runs.size(), c.size);
        ASSERT_EQ(runs.format(), QImage::Format_ARGB32_Premultiplied);
        int worst = 0;
        for (int y = 0; y < c.size.height(); ++y) {
            const auto* want = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
            const auto* got = reinterpret_cast<const QRgb*>(runs.constScanLine(y));
            for (int x = 0; x < c.size.width(); ++x) {
                for (const int shift : {0, 8, 16, 24}) {
                    worst = std::max(worst, std::abs(int((want[x] >> shift) & 0xFF) - int((got[x] >> shift) & 0xFF)));
                }
            }
        }
        EXPECT_LE(worst, 1);
    }
    EXPECT_TRUE(diagonalGradient(QSize(0, 10), QSizeF(0, 9), light).isNull());
}

TEST(AuthBackground, InsideAnotherItShowsOnlyItsChild) {
    Host host;
    auto* inner = new AuthBackground(new QWidget);
    auto* outer = new AuthBackground(inner, host.root.get());
    host.root->resize(600, 600);
    outer->resize(600, 600);
    host.root->show();
    EXPECT_FALSE(outer->isNested());
    EXPECT_TRUE(inner->isNested());
    for (AuthBubble* bubble : outer->bubbles()) {
        EXPECT_TRUE(bubble->isVisible());
    }
    for (AuthBubble* bubble : inner->bubbles()) {
        EXPECT_FALSE(bubble->isVisible());
    }
    EXPECT_EQ(outer->bubbles().size(), 4);
}

TEST(AuthLayout, TheWelcomePanelStandsBesideThePageFrom1100Pixels) {
    Host host;
    auto* layout = new AuthLayout(new AuthPageScaffold(QStringLiteral("Welcome")), host.root.get());
    host.root->show();
    layout->resize(1099, 800);
    EXPECT_FALSE(layout->welcomePanel()->isVisible());
    EXPECT_EQ(layout->page()->width(), 1099);

    layout->resize(1100, 800);
    EXPECT_TRUE(layout->welcomePanel()->isVisible());
    EXPECT_EQ(layout->page()->width(), 520);
    const int welcome = 1100 * 45 / 100;
    // Centred in the other 55 parts.
    EXPECT_NEAR(layout->page()->x() - welcome, 1100 - layout->page()->geometry().right() - 1, 1);
}

TEST(AuthPageScaffold, TheTopRowStartsWithTheBrandMarkUnlessThereIsABackAction) {
    Host host;
    auto* plain = new AuthPageScaffold(QStringLiteral("Welcome"), std::nullopt, std::nullopt, {}, host.root.get());
    EXPECT_EQ(plain->backButton(), nullptr);
    EXPECT_EQ(plain->findChild<QAbstractButton*>(QStringLiteral("back")), nullptr);

    int backs = 0;
    auto* withBack = new AuthPageScaffold(QStringLiteral("Reset password"), std::nullopt, QStringLiteral("resetForm"),
                                          [&] { ++backs; }, host.root.get());
    ASSERT_NE(withBack->backButton(), nullptr);
    QTest::mouseClick(withBack->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(withBack->column()->objectName(), QStringLiteral("resetForm"));
    EXPECT_FALSE(withBack->subtitle()->isVisibleTo(withBack));
}
