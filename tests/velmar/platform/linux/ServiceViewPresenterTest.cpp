/*
 * Checks the presenter that shows service views and tells a target when each is finished. Finishes
 * are queued and handed out by poll, whose result is the number delivered. The base presenter
 * finishes a view as soon as it is presented, while a subclass that overrides open and close keeps
 * it up until finish is called. The last test covers the global slot that holds the presenter in
 * use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "velmar/platform/linux/ServiceViewPresenter.h"

namespace {

class RecordingTarget : public ServiceViewFinishTarget {
public:
    std::vector<ServiceViewKind> finished;
    void serviceViewFinished(ServiceViewKind kind) override { finished.push_back(kind); }
};

// Stands for the game's windows: stays up until the test closes it.
class WindowPresenter : public ServiceViewPresenter {
public:
    std::vector<ServiceViewKind> opened;
    std::vector<ServiceViewKind> closed;

protected:
    // Does not call finish, so the view stays presented until the test does so.
    void open(ServiceViewKind kind) override { opened.push_back(kind); }
    void close(ServiceViewKind kind, bool) override { closed.push_back(kind); }
};

TEST(ServiceViewPresenter, DefaultFinishesEveryViewOnTheNextPollOnly)
{
    ServiceViewPresenter presenter;
    RecordingTarget target;
    presenter.presentDashboard({}, &target);
    // Delivered from poll, never from inside present: the caller marks its
    // view slot busy after presenting.
    EXPECT_TRUE(target.finished.empty());
    EXPECT_FALSE(presenter.isPresenting());
    presenter.presentLeaderboard({"board", 1, {}}, &target);
    presenter.presentAchievements({}, &target);
    // Three presents without a poll between them leave three finishes waiting, which arrive in the
    // order presented. The next poll finds none.
    EXPECT_EQ(presenter.poll(), 3);
    EXPECT_EQ(target.finished,
              (std::vector<ServiceViewKind>{ServiceViewKind::dashboard, ServiceViewKind::leaderboard,
                                            ServiceViewKind::achievements}));
    EXPECT_EQ(presenter.poll(), 0);
    // The content stays readable after its view has finished and others have been presented.
    EXPECT_EQ(presenter.leaderboardContent().category, "board");
    EXPECT_EQ(presenter.leaderboardContent().timeScope, 1);
}

TEST(ServiceViewPresenter, GameViewStaysUpUntilClosedAndStaleClosesAreIgnored)
{
    WindowPresenter presenter;
    RecordingTarget target;
    ServiceAchievementsContent content;
    content.achievements.push_back({"a1", "First", "", "", 50.0f, false, false});
    presenter.presentAchievements(content, &target);
    EXPECT_TRUE(presenter.isPresenting());
    EXPECT_EQ(presenter.presentedKind(), ServiceViewKind::achievements);
    EXPECT_EQ(presenter.achievementsContent().achievements.at(0).identifier, "a1");
    EXPECT_EQ(presenter.poll(), 0);

    // Replacing a view takes the old one down without a finish.
    presenter.presentDashboard({}, &target);
    EXPECT_EQ(presenter.closed, std::vector<ServiceViewKind>{ServiceViewKind::achievements});
    // The achievements view was already replaced, so this late finish must not end the dashboard
    // or queue anything for the target.
    presenter.finish(ServiceViewKind::achievements);
    EXPECT_TRUE(presenter.isPresenting());
    EXPECT_EQ(presenter.poll(), 0);

    presenter.finish(ServiceViewKind::dashboard);
    EXPECT_FALSE(presenter.isPresenting());
    EXPECT_EQ(presenter.poll(), 1);
    EXPECT_EQ(target.finished, std::vector<ServiceViewKind>{ServiceViewKind::dashboard});
}

TEST(ServiceViewPresenter, DismissAndForgetDeliverNothing)
{
    WindowPresenter presenter;
    RecordingTarget target;
    presenter.presentLeaderboard({}, &target);
    // Dismissing closes the view on behalf of the caller, so the target is not told. The finish
    // that follows names a view no longer up and is ignored too.
    presenter.dismiss(true);
    EXPECT_FALSE(presenter.isPresenting());
    EXPECT_EQ(presenter.closed, std::vector<ServiceViewKind>{ServiceViewKind::leaderboard});
    presenter.finish(ServiceViewKind::leaderboard);
    EXPECT_EQ(presenter.poll(), 0);

    presenter.presentDashboard({}, &target);
    presenter.finish(ServiceViewKind::dashboard);
    // The finish is already queued here. Forgetting the target must remove it, or poll would call
    // a target that may be gone.
    presenter.forget(&target);
    EXPECT_EQ(presenter.poll(), 0);
    EXPECT_TRUE(target.finished.empty());
}

TEST(ServiceViewPresenter, InstalledPresenterReplacesTheDefaultUntilReset)
{
    ServiceViewPresenter* fallback = getServiceViewPresenter();
    ASSERT_NE(fallback, nullptr);
    WindowPresenter game;
    setServiceViewPresenter(&game);
    EXPECT_EQ(getServiceViewPresenter(), &game);
    // Null brings back the same default object. The reset also matters for later tests, because
    // the installed presenter is a local of this one.
    setServiceViewPresenter(nullptr);
    EXPECT_EQ(getServiceViewPresenter(), fallback);
}

}  // namespace
