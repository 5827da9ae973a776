#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ravolin {

struct LicenseEntry {
    QStringList packages;
    QString text;
};

// The app-wide list of third-party licences shown on the licences page. Sources are
// lazy: nothing is read until the list is collected.
class LicenseRegistry {
public:
    using Source = std::function<QList<LicenseEntry>()>;

    static LicenseRegistry& instance();

    void addSource(Source source);
    QList<LicenseEntry> collect() const;
    void reset();

private:
    QList<Source> m_sources;
};

} // namespace ravolin
