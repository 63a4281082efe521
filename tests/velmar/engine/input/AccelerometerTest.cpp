/*
 * Follows accelerometer readings from delivery to published events. The shared accelerometer paces
 * readings and hands them to its delegate, an Accel, which smooths, compares and counts them;
 * publishAccelerometerEvents then sends what is pending to the listeners. Which kinds of event are
 * wanted is global state, as are the pending values, so the tests switch the kinds off and publish
 * once more before they finish. Most tests feed the Accel directly, and the last two go through
 * the shared object and the application.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/input/Accel.h"
#include "velmar/engine/input/Accelerometer.h"
#include "velmar/engine/input/SharedAccelerometer.h"

namespace {

// Every accelerometer event, as "type:values".
class AccelerometerLog : public Object {
public:
    // Relies on the dispatcher sending only DataEvent objects, since the cast is unchecked. Float
    // values are written before integer ones.
    void onEvent(Event* event)
    {
        auto* data = static_cast<DataEvent*>(event);
        std::string entry = std::to_string(event->type);
        // Cuts the text to five characters without rounding, so a minus sign costs a decimal: 1.0
        // becomes 1.000 but -1.0 becomes -1.00.
        for (const auto& [name, value] : data->floatValues)
            entry += " " + name + "=" + std::to_string(value).substr(0, 5);
        for (const auto& [name, value] : data->intValues)
            entry += " " + name + "=" + std::to_string(value);
        entries.push_back(entry);
    }
    // Swapping hands over the entries and leaves the log empty, so each call returns only what
    // arrived since the last one.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(entries);
        return out;
    }
    std::vector<std::string> entries;
};

Acceleration sample(double x, double y, double z, double t = 0.0)
{
    Acceleration a;
    a.x = x;
    a.y = y;
    a.z = z;
    a.timestamp = t;
    return a;
}

class AccelerometerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        accelerometerEvents.addAnyEventListener(FunctorWrapper(&log, &AccelerometerLog::onEvent));
        publishAccelerometerEvents();  // nothing left over from elsewhere
        log.take();
    }
    void TearDown() override
    {
        // The order counts: the kinds are switched off, then leftovers are published, and the
        // listener goes last, before the log it points to is destroyed.
        setTiltWanted(false);
        setAccelerationWanted(false);
        setShakeWanted(false);
        publishAccelerometerEvents();
        accelerometerEvents.removeListenersOfObject(&log);
    }
    // Calls the delegate method directly, so no reading is dropped for its timestamp.
    void give(Acceleration a) { accel.accelerometerDidAccelerate(&SharedAccelerometer::shared(), a); }
    std::vector<std::string> publish()
    {
        publishAccelerometerEvents();
        return log.take();
    }

    Accel accel;
    AccelerometerLog log;
};

TEST_F(AccelerometerTest, NothingMovesOrIsPublishedWhileNoKindIsWanted)
{
    give(sample(1.0, 0.5, -1.0));
    give(sample(-1.0, -0.5, 1.0));
    EXPECT_EQ(accel.getAccelerometerVector().x, 0.0f);
    EXPECT_FALSE(accel.hasLastAcceleration);
    // Switched on only now, so that an empty publish proves the earlier readings were not kept,
    // rather than that nobody wanted them.
    setTiltWanted(true);
    setAccelerationWanted(true);
    setShakeWanted(true);
    EXPECT_TRUE(publish().empty()) << "the dropped readings left nothing pending";
}

TEST_F(AccelerometerTest, TiltIsSmoothedAndRawReadingsNeedAChangeOnEveryAxis)
{
    setTiltWanted(true);
    setAccelerationWanted(true);
    give(sample(1.0, 0.5, -1.0));
    // Raw first (event 0), then tilt (event 2): 0.1 of the reading.
    EXPECT_EQ(publish(), (std::vector<std::string>{
                             "0 accelerationX=1.000 accelerationY=0.500 accelerationZ=-1.00",
                             "2 tiltX=0.100 tiltY=0.050 tiltZ=-0.10",
                         }));
    // Same y: the tilt moves on (0.1 x + 0.9 of the last), the raw values don't.
    give(sample(0.0, 0.5, 0.0));
    // For y this is 0.1 x 0.5 + 0.9 x 0.05 = 0.095; for x it is 0.1 x 0 + 0.9 x 0.1 = 0.09.
    EXPECT_EQ(publish(), (std::vector<std::string>{"2 tiltX=0.090 tiltY=0.095 tiltZ=-0.09"}));
    EXPECT_TRUE(publish().empty()) << "each reading is published once";
}

TEST_F(AccelerometerTest, TheThirdShakingReadingInARowIsAShakeAndTheCountRises)
{
    setShakeWanted(true);
    const Acceleration up = sample(0.5, 0.5, 0.5);
    const Acceleration down = sample(-0.5, -0.5, -0.5);
    // The first reading has nothing to be compared with, so it cannot count as a shake. From then
    // on, switching between up and down moves each axis by 1.0.
    give(up);
    give(down);  // one jolt
    EXPECT_TRUE(publish().empty());
    give(up);
    EXPECT_TRUE(publish().empty());
    give(down);
    EXPECT_EQ(publish(), (std::vector<std::string>{"1 numShakes=3"}));
    give(up);
    EXPECT_EQ(publish(), (std::vector<std::string>{"1 numShakes=4"}));
    // Calm readings count the shakes down without a new event.
    give(up);
    give(up);
    EXPECT_TRUE(publish().empty());
    // Each calm reading takes one off the count: 4, then 3, then 2.
    EXPECT_EQ(accel.numShakes, 2);
    EXPECT_EQ(accel.numFramesNotShaking, 2);
    // A change on one axis only is no shake.
    EXPECT_FALSE(Accel::accelerationIsShaking(up, sample(-0.5, 0.5, 0.5), 0.3));
    // Two axes must differ by more than the threshold. Here x moves by 1.0 and z by 0.5, both over
    // 0.3, while y stays still.
    EXPECT_TRUE(Accel::accelerationIsShaking(up, sample(-0.5, 0.5, 0.0), 0.3));
}

TEST_F(AccelerometerTest, OrientationMatrixFromTheSmoothedVector)
{
    struct Case {
        double v[3];
        float rows[9];
    };
    // The first row is the vector itself, the second is at right angles to it and the third is
    // their cross product. For (0, 0.6, -0.8) and (0, 0.8, 0.6) that gives x = 0.36 + 0.64 = 1.
    const Case cases[] = {
        {{0.0, 0.6, -0.8}, {0, 0.6f, -0.8f, 0, 0.8f, 0.6f, 1, 0, 0}},
        // Upright: no z, so the limit of the rule.
        {{0.0, 1.0, 0.0}, {0, 1, 0, 0, 0, -1, -1, 0, 0}},
        // No reading yet: no turn at all.
        {{0.0, 0.0, 0.0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // Sets the smoothed vector directly, so the rows can be worked out without the 0.1
        // weighting.
        accel.iphoneVector[0] = c.v[0];
        accel.iphoneVector[1] = c.v[1];
        accel.iphoneVector[2] = c.v[2];
        // Filled with 7 so that elements the function leaves alone can be told from those it sets
        // to 0. Callers have to supply the elements listed as untouched below themselves.
        float m[16];
        for (float& value : m)
            value = 7.0f;
        accel.getAccelerometerMatrix(m);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(m[row * 4 + column], c.rows[row * 3 + column], 1e-6) << row << "," << column;
        EXPECT_EQ(m[15], 1.0f);
        for (int untouched : {3, 7, 11, 12, 13, 14})
            EXPECT_EQ(m[untouched], 7.0f);
    }
}

TEST(SharedAccelerometerTest, ReadingsArePacedByTheUpdateInterval)
{
    setTiltWanted(true);
    Accel accel;
    accel.setupAccelerometer(60.0);
    SharedAccelerometer& shared = SharedAccelerometer::shared();
    EXPECT_EQ(shared.getDelegate(), &accel);
    EXPECT_NEAR(shared.getUpdateInterval(), 1.0 / 60.0, 1e-12);
    // Three readings get through, which gives 1 - 0.9 cubed = 0.271. The interval is about 0.0167,
    // yet gaps of 0.016 and 0.014 since the last accepted reading pass, so the pacing allows some
    // slack; 0.010 and 0.001 do not.
    for (double t : {10.000, 10.010, 10.016, 10.030, 10.031})
        shared.deliver(sample(1.0, 0.0, 0.0, t));
    // 10.010 and 10.031 came too soon after the one before.
    EXPECT_NEAR(accel.iphoneVector[0], 1.0 - 0.9 * 0.9 * 0.9, 1e-9);
    setTiltWanted(false);
    publishAccelerometerEvents();
}

TEST(AccelerometerModuleTest, TheApplicationsLifeMakesAndDropsTheReader)
{
    // Set before the application is made, because the reader takes its update interval from the
    // frame rate at that point.
    setFrameRate(30);
    auto* application = new VelmarApplication();
    Accel* made = getAccelerometerObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(SharedAccelerometer::shared().getDelegate(), made);
    EXPECT_NEAR(SharedAccelerometer::shared().getUpdateInterval(), 1.0 / 30.0, 1e-9);
    AccelerometerLog log;
    accelerometerEvents.addAnyEventListener(FunctorWrapper(&log, &AccelerometerLog::onEvent));
    setTiltWanted(true);
    SharedAccelerometer::shared().deliver(sample(0.0, 0.0, -1.0, 1.0));
    application->update();  // global event 11 publishes
    EXPECT_EQ(log.take(), (std::vector<std::string>{"2 tiltX=0.000 tiltY=0.000 tiltZ=-0.10"}));
    delete application;
    EXPECT_EQ(getAccelerometerObject(), nullptr);
    EXPECT_EQ(SharedAccelerometer::shared().getDelegate(), nullptr);
    // With no delegate left, the reading has nowhere to go and must not leave anything to publish.
    SharedAccelerometer::shared().deliver(sample(0.0, 0.0, -1.0, 2.0));
    publishAccelerometerEvents();
    EXPECT_TRUE(log.entries.empty()) << "its listeners went with the application";
    setTiltWanted(false);
    flushReleasedObjects();
    // The frame rate is global, so it is put to 60 for the tests that run later.
    setFrameRate(60);
}

}  // namespace
