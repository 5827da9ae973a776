// Process start to the app's first painted frame (the splash) and to its first real
// screen, beside a bare Qt window of the same size that shows its first frame and quits:
//  - signed out: the profile holds no session, and the sign-in page is the real screen;
//  - signed in: the profile holds a session and a cached account, and the home is the
//    real screen (the backend is out of reach, so the cached account signs in; the
//    figure is the app's own work, not a server's).
// Beside both runs a floor: the bare window that also asks the keychain for the stored
// session and, holding one, the backend for its refresh, as every restore must before it
// can choose a page. The programs run in turn, in rotating order (app, bare, floor; bare,
// floor, app; ...), and every run starts cold: no warm-up run, nothing shared but the
// machine. Each round gives ratios; the figures are their medians. The last two lines are
// the first real screen's ratio to the floor, signed in then signed out (goal: 1.2 both
// ways), for scripts to read. Beside them stands each program's CPU time, every thread
// and the whole run to its exit, which a busy machine moves far less than the clock.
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

// Rounds of runs (one of each program) per profile.
constexpr int kRounds = 15;

struct Ratios {
    double firstFrame = 0;
    double firstScreen = 0;
    // The floor's real screen beside the bare window, and the app's beside the floor.
    double floor = 0;
    double overFloor = 0;
    // The app's CPU time beside the floor's.
    double cpuOverFloor = 0;
    int rounds = 0;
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
    const QString programs[] = {QStringLiteral(RAVOLIN_HOST), QStringLiteral(RAVOLIN_BARE_WINDOW),
                                QStringLiteral(RAVOLIN_SESSION_READ_WINDOW)};
    constexpr int kApp = 0, kBare = 1, kFloor = 2;
    std::vector<double> appFrame, appScreen, bare, floors, frameRatios, screenRatios, floorRatios, overFloorRatios;
    std::vector<double> appCpu, floorCpu, cpuRatios;
    int first = 0;
    for (auto _ : state) {
        std::optional<StartupMoments> moments[3];
        double cpu[3] = {};
        for (int step = 0; step < 3; ++step) {
            const int program = (first + step) % 3;
            const double cpuBefore = finishedChildrenCpuSeconds();
            moments[program] = runToFirstScreen(programs[program], session.environment(), failure);
            cpu[program] = finishedChildrenCpuSeconds() - cpuBefore;
            if (!moments[program]) {
                state.SkipWithError(qPrintable(failure));
                return;
            }
        }
        first = (first + 1) % 3;
        const StartupMoments& app = *moments[kApp];
        const double bareScreen = moments[kBare]->firstScreen;
        const double floorScreen = moments[kFloor]->firstScreen;
        state.SetIterationTime(app.firstScreen);
        appFrame.push_back(app.firstFrame);
        appScreen.push_back(app.firstScreen);
        bare.push_back(bareScreen);
        floors.push_back(floorScreen);
        frameRatios.push_back(app.firstFrame / bareScreen);
        screenRatios.push_back(app.firstScreen / bareScreen);
        floorRatios.push_back(floorScreen / bareScreen);
        overFloorRatios.push_back(app.firstScreen / floorScreen);
        appCpu.push_back(cpu[kApp]);
        floorCpu.push_back(cpu[kFloor]);
        cpuRatios.push_back(cpu[kApp] / cpu[kFloor]);
    }
    state.counters["app_frame_ms"] = median(appFrame) * 1000;
    state.counters["app_screen_ms"] = median(appScreen) * 1000;
    state.counters["bare_ms"] = median(bare) * 1000;
    state.counters["floor_ms"] = median(floors) * 1000;
    state.counters["app_cpu_ms"] = median(appCpu) * 1000;
    state.counters["floor_cpu_ms"] = median(floorCpu) * 1000;
    ratios()[profile] = Ratios{median(frameRatios), median(screenRatios), median(floorRatios), median(overFloorRatios),
                               median(cpuRatios), int(screenRatios.size())};
}

void BM_SignedInStartBesideBareWindow(benchmark::State& state) {
    startBesideBareWindow(state, "signed in");
}
BENCHMARK(BM_SignedInStartBesideBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

void BM_SignedOutStartBesideBareWindow(benchmark::State& state) {
    startBesideBareWindow(state, "signed out");
}
BENCHMARK(BM_SignedOutStartBesideBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::pair<const char*, const char*> profiles[] = {{"signed in", "home"}, {"signed out", "sign-in page"}};
    for (const auto& [profile, screen] : profiles) {
        const auto found = ratios().find(profile);
        if (found == ratios().end()) {
            continue;
        }
        const Ratios& r = found->second;
        std::printf("%s: floor (bare window + session read) / bare window, median of %d rounds: %.2f\n", profile,
                    r.rounds, r.floor);
        std::printf("%s: first frame (splash) / bare window, median of %d rounds: %.2f\n", profile, r.rounds, r.firstFrame);
        std::printf("%s: first real screen (%s) / bare window, median of %d rounds: %.2f\n", profile, screen, r.rounds,
                    r.firstScreen);
        std::printf("%s: CPU time, whole run, app / floor, median of %d rounds: %.2f\n", profile, r.rounds, r.cpuOverFloor);
    }
    for (const auto& [profile, screen] : profiles) {
        if (const auto found = ratios().find(profile); found != ratios().end()) {
            std::printf("%s: first real screen (%s) / floor, median of %d rounds: %.2f\n", profile, screen,
                        found->second.rounds, found->second.overFloor);
        }
    }
    return 0;
}
