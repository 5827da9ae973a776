// The card that asks for full-screen call notifications: it takes no room until shown,
// and "Allow" asks the platform's call list to open that setting, only logging a failure.
#include "call_ui_host.h"

#include "core/ui/themed_text.h"
#include "features/calls/call_kit/system_call_registry.h"
#include "features/calls/full_screen_call_card.h"
#include "support/boom.h"
#include "support/log_capture.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Stands in for the platform's call list: it counts the requests to open the setting and can be
// told to fail them.
class CountingRegistry final : public SystemCallRegistry {
public:
    QCoro::Task<QList<SystemCallEntry>> activeCalls() override { co_return {}; }
    QCoro::Task<> endCall(QString) override { co_return; }
    QCoro::Task<> openFullScreenSetting() override {
        // Counted before the throw, so a failed request shows up in the count as well.
        ++opened;
        if (fail) {
            throw Boom(QStringLiteral("no such setting"));
        }
        co_return;
    }
    int opened = 0;
    bool fail = false;
};

TEST(FullScreenCallCard, TakesNoRoomUntilShownThenAsksThePlatformToOpenItsSetting) {
    for (const bool mongolian : {false, true}) {
        SCOPED_TRACE(mongolian);
        auto registry = std::make_shared<CountingRegistry>();
        CallUiHost::Options options;
        options.mongolian = mongolian;
        // The override hands over the base type the provider holds, while the test keeps its own
        // pointer to read the counter and to switch failing on.
        options.overrides.push_back(systemCallRegistryProvider.overrideWithValue(std::static_pointer_cast<SystemCallRegistry>(registry)));
        CallUiHost host(options);
        auto* card = new FullScreenCallCard(&host.root());
        host.show(card);
        // The card is already in the shown host here, so the zero height comes from the card
        // itself and not from a missing layout.
        EXPECT_EQ(card->height(), 0);
        EXPECT_EQ(host.shown(u"allowFullScreen"_s), nullptr);

        card->setCardVisible(true);
        host.settle();
        EXPECT_GT(card->height(), 0);
        auto* allow = host.shown<QPushButton>(u"allowFullScreen"_s);
        ASSERT_NE(allow, nullptr);
        EXPECT_EQ(allow->text(), mongolian ? u"Зөвшөөрөх"_s : u"Allow"_s);
        // Collects the text of every themed label in the card, so the check does not depend on
        // which label holds the sentence.
        const QStringList texts = [&] {
            QStringList found;
            for (auto* text : card->findChildren<ThemedText*>()) {
                found << text->text();
            }
            return found;
        }();
        EXPECT_TRUE(texts.contains(mongolian ? u"Түгжигдсэн дэлгэц дээр дуудлага харахын тулд Ravolin-д бүтэн дэлгэцийн мэдэгдэл зөвшөөрнө үү."_s
                                             : u"To see calls on the lock screen, allow Ravolin full-screen notifications."_s));

        ASSERT_TRUE(host.click(u"allowFullScreen"_s));
        EXPECT_EQ(registry->opened, 1);
        // The capture starts after the click that succeeded, so the line found below belongs to
        // the failing one.
        LogCapture log;
        registry->fail = true;
        ASSERT_TRUE(host.click(u"allowFullScreen"_s));
        // The second click reaches the registry too: one success plus one failure makes 2.
        EXPECT_EQ(registry->opened, 2);
        EXPECT_TRUE(log.contains(u"call: full-screen setting not opened (Boom)"_s)) << log.joined().toStdString();
        EXPECT_TRUE(card->isCardVisible()) << "the card does not change";
    }
}

} // namespace
} // namespace ravolin::test
