/*
 * Checks which page names count as a real screen, by building a small widget tree for each name
 * and asking the probe about it.
 */
#include "first_frame_probe.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace ravolin;

TEST(FirstFrameProbe, ARealScreenIsAPageASessionStateSettlesOnNotTheSplash) {
    struct Case {
        const char* page;
        bool real;
    };
    const Case cases[] = {{"SignInScreen", true},        {"homeShell", true},          {"ProfileNameScreen", true},
                          {"VerifyEmailScreen", true},   {"RestoreFailedScreen", true}, {"splash", false},
                          {"SignUpScreen", false}};
    for (const Case& c : cases) {
        QWidget root;
        auto* page = new QWidget(&root);
        page->setObjectName(QString::fromLatin1(c.page));
        // This widget sits two levels below the page, under an unnamed parent, so its answer
        // depends on an ancestor's name.
        auto* inside = new QWidget(new QWidget(page));
        EXPECT_EQ(FirstFrameProbe::isOnRealScreen(page), c.real) << c.page;
        EXPECT_EQ(FirstFrameProbe::isOnRealScreen(inside), c.real) << c.page;
        EXPECT_FALSE(FirstFrameProbe::isOnRealScreen(&root)) << c.page;
    }
}
