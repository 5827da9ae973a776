/*
 * Checks with two tables that any text can be turned into exactly one path segment, and that a
 * path is refused when a server could fold one of its segments away.
 */
#include "core/net/path_segment.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

TEST(PathSegmentTest, EverythingOutsideTheUnreservedCharactersIsEncoded) {
    // Input is never taken as already encoded: the percent sign in "%2F" becomes %25, which gives
    // "%252F". Other characters are encoded byte by byte as UTF-8, so two Cyrillic letters give
    // four escapes.
    const struct {
        QString text;
        QString segment;
    } cases[] = {
        {u"msg-12_a.b~c"_s, u"msg-12_a.b~c"_s},
        {u"../../me"_s, u"..%2F..%2Fme"_s},
        {u"a/b\\c"_s, u"a%2Fb%5Cc"_s},
        {u"m?x=1&y#z"_s, u"m%3Fx%3D1%26y%23z"_s},
        {u"50%"_s, u"50%25"_s},
        {u"%2F"_s, u"%252F"_s},
        {u"a b+c;d:e@f"_s, u"a%20b%2Bc%3Bd%3Ae%40f"_s},
        {u"ид"_s, u"%D0%B8%D0%B4"_s},
        {u"\u200B"_s, u"%E2%80%8B"_s},
        // A segment of dots only: a server would fold it away, so its dots are data too.
        {u"."_s, u"%2E"_s},
        {u".."_s, u"%2E%2E"_s},
        {u"..."_s, u"%2E%2E%2E"_s},
        // Dots beside anything else are plain.
        {u"..a"_s, u"..a"_s},
        {u"a.."_s, u"a.."_s},
        {u""_s, u""_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathSegment(c.text), c.segment) << c.text.toStdString();
    }
}

TEST(PathSegmentTest, OnlyPathsThatKeepEverySegmentAreSafeToSend) {
    // Encoded slashes keep "..%2F..%2Fme" a single harmless segment. An empty segment is refused
    // in the middle of a path but accepted at its end, as in "/v1/chats/".
    const struct {
        QString path;
        bool safe;
    } cases[] = {
        {u"/v1/chats/5/messages/..%2F..%2Fme/delete"_s, true},
        {u"/v1/me"_s, true},
        {u"/v1/chats/"_s, true},
        {u"/v1/chats/5/messages/../delete"_s, false},
        {u"/v1/chats/5/messages/./delete"_s, false},
        {u"/v1/chats/5/messages/.."_s, false},
        {u"/v1/chats/5/messages//delete"_s, false},
        {u"/v1/chats/5/messages/...a/delete"_s, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeRequestPath(c.path), c.safe) << c.path.toStdString();
    }
}

} // namespace
