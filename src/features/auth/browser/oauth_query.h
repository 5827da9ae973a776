#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

namespace ravolin {

using QueryItems = QList<std::pair<QString, QString>>;

// "name=value&..." in the given order, every name and value percent-encoded, as the
// query of an authorisation URL or the body of a form post.
QByteArray formEncoded(const QueryItems& items);

// endpoint with items as its query, in their order.
QUrl withQuery(QUrl endpoint, const QueryItems& items);

} // namespace ravolin
