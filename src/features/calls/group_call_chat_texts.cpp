/*
 * Gives the wording of a live group call in English or Mongolian, chosen at each call from the
 * localizations passed in. Fixed texts go through a switch, while the banner's title is put
 * together from the call's kind and the number of people.
 */
#include "features/calls/group_call_chat_texts.h"

#include "core/l10n/app_localizations.h"

namespace ravolin {

namespace {

QString pick(const AppLocalizations& texts, const char16_t* english, const char16_t* mongolian) {
    // No length is passed, so the literal's closing zero marks where the text ends.
    return QString::fromUtf16(isMongolian(texts) ? mongolian : english);
}

} // namespace

QString groupChatCallText(const AppLocalizations& texts, GroupChatCallText which) {
    switch (which) {
    case GroupChatCallText::joinGroupCall: return pick(texts, u"Join the group call", u"Групп дуудлагад нэгдэх");
    case GroupChatCallText::inThisCall: return pick(texts, u"You're in this call", u"Та энэ дуудлагад байна");
    case GroupChatCallText::returnToCall: return pick(texts, u"Return to call", u"Дуудлага руу буцах");
    case GroupChatCallText::join: return pick(texts, u"Join", u"Нэгдэх");
    case GroupChatCallText::callFull: return pick(texts, u"Call is full", u"Дуудлага дүүрсэн байна");
    // Leaves the switch for the return below, which also gives a text for a value outside the
    // enum.
    case GroupChatCallText::liveCallOn: break;
    }
    return pick(texts, u"Group call on now", u"Групп дуудлага явагдаж байна");
}

QString groupCallBannerTitle(const AppLocalizations& texts, CallKind kind, qint64 participants) {
    const bool video = kind == CallKind::video;
    if (isMongolian(texts)) {
        // The Mongolian form is the same for any count, so 1 needs no case of its own.
        return (video ? QStringLiteral("Групп видео дуудлага · ") : QStringLiteral("Групп дуудлага · ")) +
               QStringLiteral("%1 хүн").arg(participants);
    }
    const QString who = participants == 1 ? QStringLiteral("1 person") : QStringLiteral("%1 people").arg(participants);
    return (video ? QStringLiteral("Group video call · ") : QStringLiteral("Group call · ")) + who;
}

} // namespace ravolin
