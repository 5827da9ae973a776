// The app library as the host program meets it: libApp.so, linked as the host links it
// (not the static library of the other tests), with libRavolinCallMedia.so beside it.
#include "core/async/run_task.h"
#include "features/calls/media/call_media_library.h"

#include <QCoreApplication>
#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

// Whether a library whose file name contains name is mapped into this process.
bool isMapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace

TEST(AppLibrary, MapsNoCallMediaUntilTheFirstCallNeedsIt) {
    for (const char* library : {"libRavolinCallMedia", "libgstreamer-1.0", "libnice", "libQt6Multimedia"}) {
        EXPECT_FALSE(isMapped(library)) << library;
    }
    const std::shared_ptr<WebRtcStack> stack = createDesktopWebRtcStack();
    EXPECT_FALSE(isMapped("libgstreamer-1.0"));

    const std::shared_ptr<RtcPeerConnection> connection = runTask(stack->createPeerConnection(RtcConfiguration{}));
    ASSERT_TRUE(connection);
    EXPECT_TRUE(isMapped("libRavolinCallMedia.so"));
    EXPECT_TRUE(isMapped("libgstreamer-1.0"));
    runTask(connection->close());
    runTask(connection->dispose());
}

TEST(AppLibrary, OffersTheHostItsEntryAndHidesItsInternals) {
    // ravolin::main(AppHost&) and ravolin::ChatStore::roomList().
    EXPECT_NE(dlsym(RTLD_DEFAULT, "_ZN7ravolin4mainERNS_7AppHostE"), nullptr);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN7ravolin9ChatStore8roomListEv"), nullptr);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
