/*
 * Finds out what a stored exception is by rethrowing it and catching it by kind, for its type name
 * or its message.
 */
#include "core/util/error.h"

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace ravolin {

namespace {

QString demangled(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, so it is released with free, not delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    QString text = status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(type.name());
    const int scope = text.lastIndexOf(QStringLiteral("::"));
    // Keeps what follows the last scope: "std::runtime_error" becomes "runtime_error".
    return scope >= 0 ? text.mid(scope + 2) : text;
}

} // namespace

QString errorTypeName(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so it is answered before the try.
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.typeName();
    } catch (const std::exception& e) {
        return demangled(typeid(e));
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QString errorMessageOf(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    // Error comes before its base std::exception, which would otherwise catch it first.
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace ravolin
