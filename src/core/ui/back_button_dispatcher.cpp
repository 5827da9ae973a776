/*
 * Passes a back action down a tree of dispatchers until one callback returns true. Each dispatcher
 * keeps two lists of children: those attached for their whole life, and those that took priority
 * and are asked.
 */
#include "core/ui/back_button_dispatcher.h"

#include <algorithm>

namespace ravolin {

// Children may outlive their parent; with the pointer cleared, their destructor and takePriority
// leave it alone.
BackButtonDispatcher::~BackButtonDispatcher() {
    for (ChildBackButtonDispatcher* child : m_attached) {
        child->m_parent = nullptr;
    }
}

int BackButtonDispatcher::addCallback(Callback callback) {
    const int id = m_nextId++;
    m_callbacks.push_back({id, std::move(callback)});
    return id;
}

void BackButtonDispatcher::removeCallback(int id) {
    std::erase_if(m_callbacks, [id](const Entry& entry) { return entry.id == id; });
}

bool BackButtonDispatcher::invokeCallback() {
    // A callback may add or remove children and callbacks: walk copies.
    const std::vector<ChildBackButtonDispatcher*> children = m_children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        // Looks the child up in the live list first: a callback run earlier in this walk may have
        // removed or destroyed it, and then the copied pointer must not be followed.
        if (std::find(m_children.begin(), m_children.end(), *child) != m_children.end() && (*child)->invokeCallback()) {
            return true;
        }
    }
    std::vector<Callback> callbacks;
    callbacks.reserve(m_callbacks.size());
    for (const Entry& entry : m_callbacks) {
        callbacks.push_back(entry.callback);
    }
    for (auto callback = callbacks.rbegin(); callback != callbacks.rend(); ++callback) {
        if ((*callback)()) {
            return true;
        }
    }
    return false;
}

void BackButtonDispatcher::deferTo(ChildBackButtonDispatcher& child) {
    // Removing it first keeps a child from being listed twice and moves it to the end, where it is
    // asked first.
    forget(child);
    m_children.push_back(&child);
}

void BackButtonDispatcher::forget(ChildBackButtonDispatcher& child) {
    std::erase(m_children, &child);
}

void BackButtonDispatcher::takePriority() {
    m_children.clear();
}

ChildBackButtonDispatcher::ChildBackButtonDispatcher(BackButtonDispatcher& parent) : m_parent(&parent) {
    parent.m_attached.push_back(this);
}

ChildBackButtonDispatcher::~ChildBackButtonDispatcher() {
    if (m_parent) {
        m_parent->forget(*this);
        std::erase(m_parent->m_attached, this);
    }
}

void ChildBackButtonDispatcher::removeCallback(int id) {
    BackButtonDispatcher::removeCallback(id);
    if (!hasCallbacks() && m_parent) {
        m_parent->forget(*this);
    }
}

// Moves this child forward in its direct parent only; the parent's own place higher up stays as it
// was.
void ChildBackButtonDispatcher::takePriority() {
    if (m_parent) {
        m_parent->deferTo(*this);
    }
    BackButtonDispatcher::takePriority();
}

} // namespace ravolin
