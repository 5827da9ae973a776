#include "features/calls/media/sdp_ice_credentials.h"

#include <QRandomGenerator>
#include <QStringList>

namespace ravolin {

namespace {

const QLatin1StringView kUfragPrefix("a=ice-ufrag:");
const QLatin1StringView kPwdPrefix("a=ice-pwd:");

// RFC 8445's ice-char: letters, digits, "+" and "/".
QString randomIceText(int length) {
    static const QLatin1StringView kAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        text += kAlphabet[QRandomGenerator::system()->bounded(int(kAlphabet.size()))];
    }
    return text;
}

// The line break of the text: SDP uses CRLF, but a peer may send bare LF.
QString lineBreakOf(const QString& sdp) {
    return sdp.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

} // namespace

IceCredentials IceCredentials::generate() {
    // At least 4 and 22 characters are required; these carry more than the 24 and 128
    // bits of randomness the ICE specification asks for.
    return IceCredentials{randomIceText(8), randomIceText(24)};
}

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

} // namespace ravolin
