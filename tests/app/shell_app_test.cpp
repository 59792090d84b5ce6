// The layout file's older name is copied once, and only when the new file does not exist; in a
// settings folder apart from the executable's, the file an earlier start left next to the
// executable is carried over the same way.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell_app.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

TEST(LayoutFile, OlderNameIsCopiedOnceAndNeverOverNewer) {
    TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = temp.path;
    EXPECT_EQ(shell::prepareLayoutFile(dir.string(), dir.string()), (dir / "pixaroon_layout.ini").string());
    EXPECT_FALSE(fs::exists(dir / "pixaroon_layout.ini"));  // nothing to copy, nothing made

    temp.write("pixaroo_layout.ini", "[Window][A]\nPos=1,2\n");
    shell::prepareLayoutFile(dir.string(), dir.string());
    EXPECT_EQ(readAll(dir / "pixaroon_layout.ini"), "[Window][A]\nPos=1,2\n");

    temp.write("pixaroo_layout.ini", "older");
    shell::prepareLayoutFile(dir.string(), dir.string());
    EXPECT_EQ(readAll(dir / "pixaroon_layout.ini"), "[Window][A]\nPos=1,2\n");

    // A settings folder of its own starts from the file next to the executable, once.
    const fs::path config = dir / "config";
    fs::create_directories(config);
    EXPECT_EQ(shell::prepareLayoutFile(config.string(), dir.string()), (config / "pixaroon_layout.ini").string());
    EXPECT_EQ(readAll(config / "pixaroon_layout.ini"), "[Window][A]\nPos=1,2\n");
    temp.write("pixaroon_layout.ini", "changed next to the program");
    shell::prepareLayoutFile(config.string(), dir.string());
    EXPECT_EQ(readAll(config / "pixaroon_layout.ini"), "[Window][A]\nPos=1,2\n");
}

// ---- Frame pacing: when the loop draws and how long it sleeps, on a made-up clock.

namespace {

struct Pass {
    double wait;  // 0: polled
    bool drew;
};

// One pass: the wait is taken in full (no event ends it early) unless `active` says one arrived.
Pass pass(shell::Pacing& p, double& now, bool continuous = false, double dueIn = 1e9, bool active = false) {
    const double wait = p.waitBefore(now, continuous, dueIn);
    now += wait;
    return {wait, p.drawAfter(now, active)};
}

}  // namespace

TEST(Pacing, AfterInputSettlesThenSleepsAndIdleWakesDrawNothing) {
    using P = shell::Pacing;
    P p;
    double now = 100.0;
    // Start: the first frames are drawn back to back.
    for (int i = 0; i < P::kSettleFrames + 1; ++i) {
        const Pass s = pass(p, now);
        EXPECT_EQ(s.wait, 0.0);
        EXPECT_TRUE(s.drew);
    }
    // Then only idle slices: a wake at their end draws nothing.
    for (int i = 0; i < 3; ++i) {
        const Pass s = pass(p, now);
        EXPECT_DOUBLE_EQ(s.wait, P::kIdleWait);
        EXPECT_FALSE(s.drew);
    }
    // Input: that pass draws, the next kSettleFrames poll and draw, then one sleep until the
    // tooltip delay has passed, which draws and settles again, then idle.
    now += 0.01;
    const double input = now;
    EXPECT_TRUE(p.drawAfter(now, true));
    for (int i = 0; i < P::kSettleFrames; ++i) {
        now += 0.016;
        const Pass s = pass(p, now);
        EXPECT_EQ(s.wait, 0.0);
        EXPECT_TRUE(s.drew);
    }
    const Pass hover = pass(p, now);
    EXPECT_NEAR(now, input + P::kHoverWake, 1e-9);
    EXPECT_GT(hover.wait, 0.0);
    EXPECT_TRUE(hover.drew);
    int settled = 0;
    while (pass(p, now).wait == 0.0) ++settled;
    EXPECT_EQ(settled, P::kSettleFrames - 1);  // the loop above's last pass already waited
}

TEST(Pacing, TimedChangesEndTheSleepAndDrawOnce) {
    using P = shell::Pacing;
    P p;
    p.settleLeft = 0;
    double now = 5.0;
    // Due in 0.2 s: the wait ends then and draws; the next sleep is a full idle slice again.
    Pass s = pass(p, now, false, 0.2);
    EXPECT_NEAR(s.wait, 0.2, 1e-12);
    EXPECT_TRUE(s.drew);
    s = pass(p, now);
    EXPECT_FALSE(s.drew);
    // Due later than an idle slice: sleep a slice, draw nothing, sleep the rest.
    s = pass(p, now, false, 0.8);
    EXPECT_DOUBLE_EQ(s.wait, P::kIdleWait);
    EXPECT_FALSE(s.drew);
    // A wake before the due time (an event that was not input) draws nothing either.
    const double wait = p.waitBefore(now, false, 0.3);
    EXPECT_NEAR(wait, 0.3, 1e-12);
    now += 0.1;
    EXPECT_FALSE(p.drawAfter(now, false));
    // Overdue or due within the slack: no sleep at all, and the pass draws (never a loop of
    // zero-length waits that draw nothing).
    for (double dueIn : {-1.0, 0.0, P::kSlack / 2}) {
        SCOPED_TRACE(dueIn);
        s = pass(p, now, false, dueIn);
        EXPECT_EQ(s.wait, 0.0);
        EXPECT_TRUE(s.drew);
    }
}

TEST(Pacing, ContinuousFramesNeverWait) {
    shell::Pacing p;
    p.settleLeft = 0;
    double now = 1.0;
    for (int i = 0; i < 20; ++i) {
        const Pass s = pass(p, now, true, 1e9, true);
        EXPECT_EQ(s.wait, 0.0);
        EXPECT_TRUE(s.drew);
        now += 0.016;
    }
}
