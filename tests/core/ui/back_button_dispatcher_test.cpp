/*
 * Checks the order in which a back press is offered to callbacks, and how parent and child
 * dispatchers register with and let go of each other. A press enters at the root, goes through the
 * children that took priority, then through the root's own callbacks, and ends at the first one
 * that returns true.
 */
#include "core/ui/back_button_dispatcher.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

using namespace ravolin;

namespace {

// A callback that notes its name and answers handled.
BackButtonDispatcher::Callback noting(QStringList& log, const QString& name, bool handled) {
    // The log is captured by reference and must outlive the dispatcher holding the callback; the
    // name is copied.
    return [&log, name, handled] {
        log.append(name);
        return handled;
    };
}

} // namespace

TEST(BackButtonDispatcher, AsksPriorityChildrenLatestFirstThenItsOwnCallbacksLatestFirst) {
    QStringList log;
    BackButtonDispatcher root;
    // The callbacks answer false at first, so the walk visits them all and the log shows the
    // complete order.
    root.addCallback(noting(log, QStringLiteral("root-first"), false));
    root.addCallback(noting(log, QStringLiteral("root-second"), false));
    ChildBackButtonDispatcher early(root);
    early.addCallback(noting(log, QStringLiteral("early"), false));
    early.takePriority();
    ChildBackButtonDispatcher late(root);
    late.addCallback(noting(log, QStringLiteral("late"), false));
    late.takePriority();

    EXPECT_FALSE(root.invokeCallback());
    EXPECT_EQ(log, (QStringList{QStringLiteral("late"), QStringLiteral("early"), QStringLiteral("root-second"),
                                QStringLiteral("root-first")}));

    // Taking priority again puts a child first; a handled back stops the walk.
    log.clear();
    early.addCallback(noting(log, QStringLiteral("early-handles"), true));
    // Without this call the other child would still be asked first, as it was the last to take
    // priority.
    early.takePriority();
    EXPECT_TRUE(root.invokeCallback());
    EXPECT_EQ(log, QStringList{QStringLiteral("early-handles")});
}

TEST(BackButtonDispatcher, AChildWithoutCallbacksOrPriorityIsNotAsked) {
    QStringList log;
    BackButtonDispatcher root;
    root.addCallback(noting(log, QStringLiteral("root"), true));
    ChildBackButtonDispatcher child(root);
    const int id = child.addCallback(noting(log, QStringLiteral("child"), true));

    // Made but never given priority: the parent does not know it yet.
    EXPECT_TRUE(root.invokeCallback());
    EXPECT_EQ(log, QStringList{QStringLiteral("root")});

    child.takePriority();
    // Losing its last callback takes the child off the parent's list, although it had priority.
    child.removeCallback(id);
    EXPECT_TRUE(root.priorityChildren().empty());
}

TEST(BackButtonDispatcher, ChildAndParentMayGoInEitherOrder) {
    auto root = std::make_unique<BackButtonDispatcher>();
    auto child = std::make_unique<ChildBackButtonDispatcher>(*root);
    child->addCallback([] { return true; });
    child->takePriority();
    child.reset();
    EXPECT_TRUE(root->priorityChildren().empty());
    EXPECT_FALSE(root->invokeCallback());

    auto orphan = std::make_unique<ChildBackButtonDispatcher>(*root);
    orphan->takePriority();
    root.reset();
    EXPECT_EQ(orphan->parent(), nullptr);
    // With the parent gone there is nothing to register with, so the call passes simply by
    // returning.
    orphan->takePriority();
}
