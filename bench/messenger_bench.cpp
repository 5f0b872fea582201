// The messenger as a person meets it, through the program's own start-up in a headless window against
// the demo service on loopback: the start to the painted sign-in screen, a sign-in to the painted
// contact list, a sent message to its painted bubble, and one painted frame of the list scrolled.
// Each times the program's whole road (scripts, network, layout, painting); the loop is pumped until
// the screen shows the result.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_program.h"
#include "bench/bench_smoke.h"

namespace {

using namespace bench_program;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Tap(oxBox* box) {
    const RECT work = platform::shell::GetWorkArea();
    const oxPoint p = box->GetFramePosition();
    const oxRect r = box->GetBoxRect();
    headless::Tap(work.left + p.x + r.width / 2, work.top + p.y + r.height / 2);
}

Clock::time_point painted;

void BM_StartToSignInPainted(benchmark::State& state) {
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        app::SetSceneDriver([](Shell* s) {
            headless::RunUntilIdle(); // laid out and painted
            painted = Clock::now();
            s->GetRuntime()->GetSceneAt(0)->Close(true);
        });
        if (WinMain(nullptr, nullptr, nullptr, 0) != 0) state.SkipWithError("the program failed");
        app::SetSceneDriver(nullptr);
        platform::shell::ResetShell();
        state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
    }
}

void BM_SignInToListPainted(benchmark::State& state) {
    RunProgram(state, [](benchmark::State& s) {
        for (auto _ : s) {
            FillSignIn(); // signing out forgot the password; untimed, as the time is the manual one
            const Clock::time_point start = Clock::now();
            if (!SignIn()) return s.SkipWithError("the list did not come");
            s.SetIterationTime(Seconds(start));
            headless::SoftKey(1); // sign out, untimed
            Until([] { return CurrentShell()->GetRuntime()->FindSceneByName(u"contacts") == nullptr; });
        }
    });
}

void BM_SentMessageToBubblePainted(benchmark::State& state) {
    RunProgram(state, [](benchmark::State& s) {
        FillSignIn();
        if (!SignIn()) return s.SkipWithError("the list did not come");
        Tap(BoxIn(u"contacts", u"rows")->GetChildAt(0, false));
        if (!Until([] { return Children(u"conversation", u"messages") > 0; }))
            return s.SkipWithError("the conversation did not come");
        for (auto _ : s) {
            const int before = Children(u"conversation", u"messages");
            SetValue(u"conversation", u"draft", u"See you there :)");
            const Clock::time_point start = Clock::now();
            headless::SoftKey(2);
            if (!Until([before] { return Children(u"conversation", u"messages") > before; }))
                return s.SkipWithError("the bubble did not come");
            s.SetIterationTime(Seconds(start));
        }
    });
}

void BM_ListScrollFrame(benchmark::State& state) {
    RunProgram(state, [](benchmark::State& s) {
        FillSignIn();
        if (!SignIn()) return s.SkipWithError("the list did not come");
        oxBox* list = BoxIn(u"contacts", u"list");
        int y = 0;
        for (auto _ : s) {
            y = y == 0 ? 300 : 0;
            const Clock::time_point start = Clock::now();
            list->SetScrollY(y);
            headless::RunUntilIdle();
            s.SetIterationTime(Seconds(start));
        }
        if (list->GetScrollY() != y) s.SkipWithError("the list did not scroll");
    });
}

BENCHMARK(BM_StartToSignInPainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::Iterations(20));
BENCHMARK(BM_SignInToListPainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::Iterations(20));
BENCHMARK(BM_SentMessageToBubblePainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::Iterations(50));
BENCHMARK(BM_ListScrollFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench_program::Main(argc, argv, ScreenConfig{480, 800, 32, false, 192});
}
