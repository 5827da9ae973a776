#pragma once

#include <QByteArray>
#include <QUrlQuery>
#include <optional>

namespace ravolin {

// The query of the request a browser sends back to the loopback listener, read from the
// request head (request line and headers, without the blank line that ends them): the
// query of the first line's target ("GET /?state=...&code=... HTTP/1.1"), form-decoded
// as browsers send it ("+" stands for a blank). None when the first line is not a
// request line. Whoever can reach the loopback port chooses these bytes.
std::optional<QUrlQuery> redirectQueryOf(const QByteArray& head);

} // namespace ravolin
