// Process start to the app's first painted frame (the splash) and to its first real
// screen, beside a bare Qt window of the same size that shows its first frame and quits:
//  - signed out: the profile holds no session, and the sign-in page is the real screen;
//  - signed in: the profile holds a session and a cached account, and the home is the
//    real screen (the backend is out of reach, so the cached account signs in; the
//    figure is the app's own work, not a server's).
// The two programs run in turn, in alternating order (app then bare, bare then app,
// ...), and every run starts cold: no warm-up run of either, nothing shared but the
// machine. Each pair gives a ratio; the figures are the medians over the pairs. The last
// line is the signed-out first real screen's ratio (goal: 1.5), for scripts to read.
#include "support/process_timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <qt6keychain/keychain.h>
#include <string>
#include <vector>

using namespace ravolin::bench;

namespace {

// Pairs of runs per profile.
constexpr int kPairs = 15;

struct Ratios {
    double firstFrame = 0;
    double firstScreen = 0;
    int pairs = 0;
};

std::map<std::string, Ratios>& ratios() {
    static std::map<std::string, Ratios> byProfile;
    return byProfile;
}

// A signed-in user's profile: a refresh token in the session's keychain, the account
// in the app's settings, and a backend address that refuses connections at once.
QString signIn(DesktopSession& session) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).toUtf8());
    QKeychain::WritePasswordJob job(QStringLiteral("Ravolin"));
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QStringLiteral("refresh_token"));
    job.setTextData(QStringLiteral("bench-refresh-token"));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() != QKeychain::NoError) {
        return QStringLiteral("the session's keychain refused the token");
    }
    const QDir folder(session.environment().value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Ravolin/Ravolin"));
    QDir().mkpath(folder.path());
    QFile settings(folder.filePath(QStringLiteral("preferences.json")));
    if (!settings.open(QIODevice::WriteOnly)
        || settings.write(R"({"auth.me":"{\"id\":42,\"email\":\"bench@example.test\",\"displayName\":\"Bench\"}"})") < 0) {
        return QStringLiteral("the settings were not written");
    }
    session.setVariable(QStringLiteral("API_BASE_URL"), QStringLiteral("https://127.0.0.1:9"));
    return {};
}

void startBesideBareWindow(benchmark::State& state, const std::string& profile) {
    DesktopSession session;
    QString failure = session.failure();
    if (failure.isEmpty() && profile == "signed in") {
        failure = signIn(session);
    }
    if (!failure.isEmpty()) {
        state.SkipWithError(qPrintable(failure));
        return;
    }
    std::vector<double> appFrame, appScreen, bare, frameRatios, screenRatios;
    bool appFirst = true;
    for (auto _ : state) {
        std::optional<StartupMoments> app;
        std::optional<StartupMoments> base;
        const auto runApp = [&] { app = runToFirstScreen(QStringLiteral(RAVOLIN_HOST), session.environment(), failure); };
        const auto runBare = [&] { base = runToFirstScreen(QStringLiteral(RAVOLIN_BARE_WINDOW), session.environment(), failure); };
        if (appFirst) {
            runApp();
            runBare();
        } else {
            runBare();
            runApp();
        }
        appFirst = !appFirst;
        if (!app || !base) {
            state.SkipWithError(qPrintable(failure));
            return;
        }
        state.SetIterationTime(app->firstScreen);
        appFrame.push_back(app->firstFrame);
        appScreen.push_back(app->firstScreen);
        bare.push_back(base->firstScreen);
        frameRatios.push_back(app->firstFrame / base->firstScreen);
        screenRatios.push_back(app->firstScreen / base->firstScreen);
    }
    state.counters["app_frame_ms"] = median(appFrame) * 1000;
    state.counters["app_screen_ms"] = median(appScreen) * 1000;
    state.counters["bare_ms"] = median(bare) * 1000;
    ratios()[profile] = Ratios{median(frameRatios), median(screenRatios), int(screenRatios.size())};
}

void BM_SignedInStartBesideBareWindow(benchmark::State& state) {
    startBesideBareWindow(state, "signed in");
}
BENCHMARK(BM_SignedInStartBesideBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kPairs);

void BM_SignedOutStartBesideBareWindow(benchmark::State& state) {
    startBesideBareWindow(state, "signed out");
}
BENCHMARK(BM_SignedOutStartBesideBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kPairs);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [profile, screen] : {std::pair{"signed in", "home"}, std::pair{"signed out", "sign-in page"}}) {
        const auto found = ratios().find(profile);
        if (found == ratios().end()) {
            continue;
        }
        const Ratios& r = found->second;
        std::printf("%s: first frame (splash) / bare window, median of %d pairs: %.2f\n", profile, r.pairs, r.firstFrame);
        std::printf("%s: first real screen (%s) / bare window, median of %d pairs: %.2f\n", profile, screen, r.pairs,
                    r.firstScreen);
    }
    return 0;
}
