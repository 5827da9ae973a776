#pragma once

#include "core/state/async_value.h"
#include "core/state/provider_definition.h"

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ravolin {

// Where a stream provider's values come from: what its build answers. Made from a Qt
// signal of a service (or from any source that answers a connection), optionally with the
// value the service has now.
//
//   inline const StreamProvider<QList<Room>> roomsProvider{[](Ref& ref) {
//       ChatRepository* rooms = ref.watch(chatRepositoryProvider).get();
//       return StreamSource<QList<Room>>::fromSignal(rooms, &ChatRepository::roomsChanged)
//           .startWith(rooms->rooms());
//   }, "roomsProvider"};
template <typename T>
class StreamSource {
public:
    using Push = std::function<void(T value)>;
    using Connect = std::function<QMetaObject::Connection(Push push)>;

    // Values that connect hooks push up to; the connection it answers ends with the build.
    explicit StreamSource(Connect connect) : m_connect(std::move(connect)) {}

    // Each emission of signal, whose argument becomes the value.
    template <typename Sender, typename Signal>
    static StreamSource fromSignal(const Sender* sender, Signal signal) {
        return StreamSource([sender, signal](Push push) {
            return QObject::connect(sender, signal, [push = std::move(push)](const auto& value) { push(T(value)); });
        });
    }

    // map(the signal's arguments) at each emission: a getter for a changed() signal, say.
    template <typename Sender, typename Signal, typename Map>
    static StreamSource fromSignal(const Sender* sender, Signal signal, Map map) {
        return StreamSource([sender, signal, map = std::move(map)](Push push) {
            return QObject::connect(sender, signal, [push = std::move(push), map](const auto&... args) {
                push(T(std::invoke(map, args...)));
            });
        });
    }

    // Data at once, before the first emission.
    StreamSource startWith(T value) && {
        m_initial.emplace(std::move(value));
        return std::move(*this);
    }

    const std::optional<T>& initial() const { return m_initial; }
    QMetaObject::Connection connect(Push push) const { return m_connect(std::move(push)); }

private:
    Connect m_connect;
    std::optional<T> m_initial;
};

namespace detail {

// The element of a stream provider: loading until the first value, then the latest one.
// A rebuild (something it watches changed) reconnects and shows loading with the last
// data until the new source gives a value; a failed build keeps the last data.
template <typename T>
class StreamElement final : public StagedBuildElement<AsyncValue<T>> {
public:
    using Build = std::function<StreamSource<T>(Ref&)>;

    StreamElement(ContainerCore& core, ProviderInfo info, std::shared_ptr<const Build> build)
        : StagedBuildElement<AsyncValue<T>>(core, std::move(info)), m_build(std::move(build)) {}

private:
    void performBuild(Ref& ref) override {
        this->setValue(this->hasValue() ? this->value().asLoading() : AsyncValue<T>::loading());
        try {
            const StreamSource<T> source = (*m_build)(ref);
            if (source.initial()) {
                this->setValue(AsyncValue<T>::data(*source.initial()));
            }
            // Disconnected when this build ends, so no value of an ended build arrives.
            const QMetaObject::Connection connection = source.connect([this](T value) {
                assertStateThread();
                this->setValue(AsyncValue<T>::data(std::move(value)));
            });
            ref.onDispose([connection] { QObject::disconnect(connection); });
        } catch (...) {
            this->setValue(this->value().withError(std::current_exception()));
        }
    }

    std::shared_ptr<const Build> m_build;
};

template <typename T>
struct StreamKind {
    using Value = AsyncValue<T>;
    using Data = T;
    using Element = StreamElement<T>;
    using Build = std::function<StreamSource<T>(Ref&)>;
    template <typename Arg>
    using FamilyBuild = std::function<StreamSource<T>(Ref&, const Arg&)>;

    template <typename Arg>
    static Build bind(std::shared_ptr<const FamilyBuild<Arg>> build, const Arg& arg) {
        return [build = std::move(build), arg](Ref& ref) { return (*build)(ref, arg); };
    }
};

} // namespace detail

// A provider over a service's signal: its value is an AsyncValue<T>, loading until the
// first value and then the latest one. The build answers a StreamSource; the connection
// ends with the build (a rebuild connects afresh), so a disposed provider hears nothing.
template <typename T>
class StreamProvider : public detail::ProviderDefinition<detail::StreamKind<T>> {
    using Base = detail::ProviderDefinition<detail::StreamKind<T>>;

public:
    using Kind = detail::StreamKind<T>;
    using typename Base::Build;

    explicit StreamProvider(Build build, const char* name = nullptr) : Base(std::move(build), name, false) {}

    // Data at once, and nothing later.
    Override overrideWithValue(T value) const {
        return this->overrideWith([value = std::move(value)](Ref&) {
            return StreamSource<T>([](typename StreamSource<T>::Push) { return QMetaObject::Connection(); })
                .startWith(value);
        });
    }

protected:
    StreamProvider(Build build, const char* name, bool autoDispose) : Base(std::move(build), name, autoDispose) {}
};

// A StreamProvider disposed (and disconnected) once nothing watches or listens to it.
template <typename T>
class AutoDisposeStreamProvider : public StreamProvider<T> {
public:
    explicit AutoDisposeStreamProvider(typename StreamProvider<T>::Build build, const char* name = nullptr)
        : StreamProvider<T>(std::move(build), name, true) {}
};

} // namespace ravolin
