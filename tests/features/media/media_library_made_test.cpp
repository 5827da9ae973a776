#include "core/async/run_task.h"
#include "core/util/error.h"
#include "features/media/media_library_made.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ravolin;

namespace {

using Factory = std::function<int()>;

void linkedEntry(Factory* made) {
    *made = [] { return 7; };
}

} // namespace

// The library's factories are made once per process and handed to every caller: the
// second caller gets them as whole as the first.
TEST(MediaLibraryMade, EveryCallerGetsTheSameWholeFactory) {
    for (int call = 0; call < 3; ++call) {
        const Factory made = runTask(madeByMediaLibrary<StateError, Factory>(&linkedEntry, "unused"));
        ASSERT_TRUE(made) << "call " << call;
        EXPECT_EQ(made(), 7);
    }
}
