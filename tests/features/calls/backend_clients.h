#pragma once

#include "core/net/api_client.h"
#include "test_backend.h"

#include <memory>

namespace ravolin::test {

// A signed-in user of the test backend with an API client of its own, on real time.
struct BackendClient {
    testbackend::SeededUser user;
    std::shared_ptr<ApiClient> api;

    static BackendClient signIn(testbackend::TestBackend& backend, const QString& email);
    BackendClient() = default;
    BackendClient(BackendClient&&) = default;
    ~BackendClient();
};

} // namespace ravolin::test
