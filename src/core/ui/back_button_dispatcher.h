#pragma once

#include <functional>
#include <vector>

namespace ravolin {

class ChildBackButtonDispatcher;

// Hands the user's "back" (Escape, the mouse's back button) to whoever should answer it.
// Children that took priority are asked first, the latest first; when none of them
// handles it, this dispatcher's own callbacks are asked, the latest added first.
class BackButtonDispatcher {
public:
    using Callback = std::function<bool()>;

    BackButtonDispatcher() = default;
    virtual ~BackButtonDispatcher();
    BackButtonDispatcher(const BackButtonDispatcher&) = delete;
    BackButtonDispatcher& operator=(const BackButtonDispatcher&) = delete;

    // Adds callback and answers the id that removes it.
    int addCallback(Callback callback);
    virtual void removeCallback(int id);
    bool hasCallbacks() const { return !m_callbacks.empty(); }

    // Runs the back action; true when something handled it.
    bool invokeCallback();

    // Asks child before this dispatcher's callbacks and before the children that took
    // priority earlier.
    void deferTo(ChildBackButtonDispatcher& child);
    // Stops asking child.
    void forget(ChildBackButtonDispatcher& child);
    // Makes this dispatcher answer before the others; its own children lose their priority.
    virtual void takePriority();

    // The children asked first, the one asked first at the end.
    const std::vector<ChildBackButtonDispatcher*>& priorityChildren() const { return m_children; }

private:
    friend class ChildBackButtonDispatcher;

    struct Entry {
        int id;
        Callback callback;
    };

    std::vector<Entry> m_callbacks;
    std::vector<ChildBackButtonDispatcher*> m_children;
    // Every child made of this dispatcher, so that a child never outlives its parent's pointer.
    std::vector<ChildBackButtonDispatcher*> m_attached;
    int m_nextId = 1;
};

// A dispatcher below another one: it answers only when its parent asks it, which the
// parent does once it took priority. A child left without callbacks drops out of its parent.
class ChildBackButtonDispatcher final : public BackButtonDispatcher {
public:
    explicit ChildBackButtonDispatcher(BackButtonDispatcher& parent);
    ~ChildBackButtonDispatcher() override;

    void removeCallback(int id) override;
    void takePriority() override;

    BackButtonDispatcher* parent() const { return m_parent; }

private:
    friend class BackButtonDispatcher;

    BackButtonDispatcher* m_parent;
};

} // namespace ravolin
