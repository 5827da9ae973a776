#include "features/calls/media/sdp_ice.h"

#include <QStringList>

namespace ravolin {

namespace {

const QLatin1StringView kUfragPrefix("a=ice-ufrag:");
const QLatin1StringView kPwdPrefix("a=ice-pwd:");

// The line break of the text: SDP uses CRLF, but a peer may send bare LF.
QString lineBreakOf(const QString& sdp) {
    return sdp.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

} // namespace

std::optional<IceCredentials> iceCredentialsOf(const QString& sdp) {
    std::optional<QString> ufrag;
    std::optional<QString> pwd;
    for (const QString& rawLine : sdp.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (!ufrag && line.startsWith(kUfragPrefix)) {
            ufrag = line.mid(kUfragPrefix.size());
        } else if (!pwd && line.startsWith(kPwdPrefix)) {
            pwd = line.mid(kPwdPrefix.size());
        }
    }
    if (!ufrag || !pwd) {
        return std::nullopt;
    }
    return IceCredentials{*ufrag, *pwd};
}

QString withIceCredentials(const QString& sdp, const IceCredentials& credentials) {
    const QString lineBreak = lineBreakOf(sdp);
    QStringList lines = sdp.split(lineBreak);
    for (QString& line : lines) {
        if (line.startsWith(kUfragPrefix)) {
            line = kUfragPrefix + credentials.ufrag;
        } else if (line.startsWith(kPwdPrefix)) {
            line = kPwdPrefix + credentials.pwd;
        }
    }
    return lines.join(lineBreak);
}

QString withCandidates(const QString& sdp, const QList<std::pair<int, QString>>& candidates) {
    const QString lineBreak = lineBreakOf(sdp);
    QStringList lines = sdp.split(lineBreak);
    // A text that ends with a line break has an empty last piece; lines go before it.
    const bool trailingBreak = !lines.isEmpty() && lines.last().isEmpty();
    if (trailingBreak) {
        lines.removeLast();
    }
    QList<qsizetype> sectionEnds;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1StringView("m=")) && !sectionEnds.isEmpty()) {
            sectionEnds.last() = i;
        }
        if (lines.at(i).startsWith(QLatin1StringView("m="))) {
            sectionEnds << lines.size();
        }
    }
    // From the last section back, so that the positions before stay valid.
    for (qsizetype section = sectionEnds.size() - 1; section >= 0; --section) {
        QStringList added;
        for (const auto& [index, candidate] : candidates) {
            if (index == section) {
                added << QStringLiteral("a=") + candidate;
            }
        }
        for (qsizetype i = added.size() - 1; i >= 0; --i) {
            lines.insert(sectionEnds.at(section), added.at(i));
        }
    }
    if (trailingBreak) {
        lines << QString();
    }
    return lines.join(lineBreak);
}

} // namespace ravolin
