// The search panel's local search per keystroke over what a heavy user holds: 10,000
// rooms, 1,000 friends and 500 posts of the home feed, beside a plain loop of substring
// tests over the same texts already lower-cased (the least any search must do: no titles
// worked out, no records read, no lists made). The panel keeps its index while the
// sources stay, so a keystroke is a search of the kept index; making the index again,
// what a change of a source or of the language costs, is measured on its own.
//
// Each run types a query letter by letter ("t", "te", "tea", ... as a user types) and
// one iteration is one keystroke, averaged over the query. Goal: a keystroke costs well
// under a frame (16 ms) at this size, and so does a change of a source; the ratio of a
// keystroke to the plain loop is printed last, for scripts to read.
#include "core/l10n/app_localizations.h"
#include "features/people/ui/local_search.h"
#include "support/median_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

// The sources' sizes.
constexpr int kRooms = 10000;
constexpr int kFriends = 1000;
constexpr int kPosts = 500;

// What a user types, one keystroke at a time; matches are rare, so most of each list is
// read.
const QString kTyped = u"tea kettle"_s;

struct Sources {
    QList<User> friends;
    QList<ChatRoom> rooms;
    PostList posts;
};

const Sources& sources() {
    static const Sources made = [] {
        Sources built;
        for (int i = 0; i < kFriends; ++i) {
            User person;
            person.id = i + 1;
            person.displayName = u"Friend Number %1"_s.arg(i);
            person.email = u"friend.%1@example.test"_s.arg(i);
            built.friends << person;
        }
        for (int i = 0; i < kRooms; ++i) {
            ChatRoom room;
            room.id = i + 1;
            if (i % 2 == 0) {
                room.kind = ChatKind::group;
                room.name = u"Group Chat %1"_s.arg(i);
            } else {
                room.kind = ChatKind::direct;
                ChatPeer peer;
                peer.id = 100000 + i;
                peer.displayName = u"Peer Person %1"_s.arg(i);
                room.peer = peer;
            }
            built.rooms << room;
        }
        std::vector<Post> posts;
        for (int i = 0; i < kPosts; ++i) {
            Post post;
            post.id = i + 1;
            post.author.id = (i % kFriends) + 1;
            post.author.displayName = u"  Friend Number %1 "_s.arg(i % kFriends);
            post.text = u"Post %1 about the weekend, the weather and the news of the day"_s.arg(i);
            posts.push_back(post);
        }
        built.posts = PostList(std::move(posts));
        return built;
    }();
    return made;
}

// The same texts lower-cased once, for the plain loop.
struct LoweredTexts {
    QStringList names;
    QStringList emails;
    QStringList titles;
    QStringList postTexts;
    QStringList authors;
};

const LoweredTexts& lowered() {
    static const LoweredTexts made = [] {
        const AppLocalizationsEn texts;
        LoweredTexts built;
        for (const User& person : sources().friends) {
            built.names << person.displayName->toLower();
            built.emails << person.email->toLower();
        }
        for (const ChatRoom& room : sources().rooms) {
            built.titles << (room.name ? *room.name : room.peer->displayName.value_or(QString())).trimmed().toLower();
        }
        for (const Post& post : sources().posts.items()) {
            built.postTexts << post.text->toLower();
            built.authors << post.author.displayNameOrEmpty().toLower();
        }
        return built;
    }();
    return made;
}

void LocalSearch(benchmark::State& state) {
    const Sources& all = sources();
    const LocalSearchIndex index(AppLocalizationsEn(), all.friends, all.rooms, all.posts);
    int typed = 0;
    for (auto _ : state) {
        typed = typed % kTyped.size() + 1;
        const LocalSearchResults found = index.search(searchQueryOf(kTyped.left(typed)));
        benchmark::DoNotOptimize(found.people.size() + found.chats.size() + found.posts.size());
    }
}

void IndexRemade(benchmark::State& state) {
    const AppLocalizationsEn texts;
    const Sources& all = sources();
    for (auto _ : state) {
        const LocalSearchIndex index(texts, all.friends, all.rooms, all.posts);
        benchmark::DoNotOptimize(&index);
    }
}

int plainMatches(const QStringList& texts, const QString& query, int cap) {
    int found = 0;
    for (const QString& text : texts) {
        if (found == cap) {
            break;
        }
        found += text.contains(query) ? 1 : 0;
    }
    return found;
}

void PlainLoop(benchmark::State& state) {
    const LoweredTexts& all = lowered();
    int typed = 0;
    for (auto _ : state) {
        typed = typed % kTyped.size() + 1;
        const QString query = kTyped.left(typed);
        int found = 0;
        int people = 0;
        for (qsizetype i = 0; i < all.names.size() && people < kSearchPeopleShown; ++i) {
            people += all.names[i].contains(query) || all.emails[i].contains(query) ? 1 : 0;
        }
        found += people + plainMatches(all.titles, query, kSearchChatsShown);
        int posts = 0;
        for (qsizetype i = 0; i < all.postTexts.size() && posts < kSearchPostsShown; ++i) {
            posts += all.postTexts[i].contains(query) || all.authors[i].contains(query) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found + posts);
    }
}

BENCHMARK(LocalSearch)->Name("Keystroke/LocalSearch")->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(PlainLoop)->Name("Keystroke/PlainLoop")->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(IndexRemade)->Name("SourceChange/IndexRemade")->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    bench::MedianReporter reporter;
    bench::runBenchmarks(reporter, argc, argv, {"--benchmark_enable_random_interleaving=true"});
    const auto search = reporter.find("Keystroke/LocalSearch");
    const auto plain = reporter.find("Keystroke/PlainLoop");
    const auto remade = reporter.find("SourceChange/IndexRemade");
    if (search && plain && plain->cpu > 0) {
        std::printf("Keystroke, local search over %d rooms, %d friends and %d posts: %.1f us CPU (median of 5)\n", kRooms, kFriends,
                    kPosts, search->cpu);
        if (remade) {
            std::printf("Source change, index made again: %.1f us CPU (median of 5)\n", remade->cpu);
        }
        std::printf("Keystroke, local search / plain loop of substring tests (median of 5): %.2f\n", search->cpu / plain->cpu);
    }
    benchmark::Shutdown();
    return 0;
}
