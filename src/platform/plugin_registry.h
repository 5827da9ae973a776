#pragma once

#include <QString>
#include <any>
#include <map>
#include <memory>
#include <typeindex>

namespace ravolin {

// Where the host program puts its native plug-ins before the app starts. The app
// looks each one up by its interface type; a plug-in the host did not register is
// absent and the app uses its built-in fallback.
class PluginRegistry {
public:
    template <typename Interface>
    void add(std::shared_ptr<Interface> plugin) {
        m_plugins[std::type_index(typeid(Interface))] = std::move(plugin);
    }

    template <typename Interface>
    std::shared_ptr<Interface> find() const {
        auto it = m_plugins.find(std::type_index(typeid(Interface)));
        if (it == m_plugins.end()) {
            return nullptr;
        }
        return std::any_cast<std::shared_ptr<Interface>>(it->second);
    }

    std::size_t size() const { return m_plugins.size(); }

private:
    std::map<std::type_index, std::any> m_plugins;
};

} // namespace ravolin
