/*
 * Runs the category switches through real mouse events and programmatic slides, and checks the
 * values passed, the signals sent and the option byte in the global App() object. Each test builds
 * a Rig that puts one switch at a known end, then starts a slide and pumps the event loop until a
 * signal spy fills or the slide stops. The bytes are shared by the whole process, so the Rig
 * writes its byte before use instead of relying on what an earlier test left there.
 */
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/CategorySwitch.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A switch at rest with its byte in agreement, recording every value it passes.
template <class Switch>
struct Rig {
    // The state member is a reference, so writing it changes the global byte itself.
    explicit Rig(bool on, quint8& byte) : sw(nullptr), state(byte)
    {
        sw.setRange(0, 100);
        sw.setOrientation(Qt::Horizontal);
        sw.setFixedSize(138, 75);
        sw.setValue(on ? CategorySwitch::kOn : CategorySwitch::kOff);
        state = on ? 1 : 0;
        // Connected after setValue, so the starting position is not recorded and the list holds
        // only what a slide passes. The lambda keeps a pointer to this Rig, which stays valid
        // because the sender is a member of the same object.
        QObject::connect(&sw, &QSlider::valueChanged, [this](int v) { values.append(v); });
    }
    // Returns at once if the spy already holds a signal, so a spy used for a second slide must be
    // cleared first. False means that five seconds passed without one.
    bool WaitForRest(const QSignalSpy& spy)
    {
        QDeadlineTimer deadline(5000);
        while (spy.isEmpty() && !deadline.hasExpired())
            QTest::qWait(10);
        return !spy.isEmpty();
    }

    Switch sw;
    quint8& state;
    QList<int> values;
};

// Lists the values after from, up to and including to: Steps(85, 15, 10) gives 75, 65, 55, 45, 35,
// 25, 15. The distance must be a multiple of step, or v jumps over to and the loop does not end
// there.
QList<int> Steps(int from, int to, int step)
{
    QList<int> out;
    for (int v = from; v != to;) {
        v += from < to ? step : -step;
        out.append(v);
    }
    return out;
}

} // namespace

TEST(CategorySwitch, ClickSlidesToTheOtherEndAndBack)
{
    Rig<RecoverPhotosSwitch> rig(false, App().bRecoverPhotos);
    QSignalSpy toggled(&rig.sw, &CategorySwitch::toggled);
    QSignalSpy autotoggled(&rig.sw, &CategorySwitch::autotoggled);
    // Starts at -1 so that a signal that never came differs from one that came while the byte was
    // still 0. Reading the byte inside the handler shows that it is written before toggled goes
    // out.
    int byteAtSignal = -1;
    QObject::connect(&rig.sw, &CategorySwitch::toggled, [&] { byteAtSignal = App().bRecoverPhotos; });

    QTest::mouseClick(&rig.sw, Qt::LeftButton);
    ASSERT_TRUE(rig.WaitForRest(toggled));
    EXPECT_EQ(rig.values, Steps(15, 85, 5));
    EXPECT_EQ(byteAtSignal, 1);
    EXPECT_FALSE(rig.sw.IsSliding());
    EXPECT_EQ(toggled.size(), 1);
    EXPECT_TRUE(autotoggled.isEmpty());

    toggled.clear();
    QTest::mouseClick(&rig.sw, Qt::LeftButton);
    ASSERT_TRUE(rig.WaitForRest(toggled));
    EXPECT_EQ(rig.sw.value(), CategorySwitch::kOff);
    EXPECT_EQ(App().bRecoverPhotos, 0);
}

TEST(CategorySwitch, OtherButtonsWheelAndDragsLeaveItAlone)
{
    Rig<RecoverAudiosSwitch> rig(true, App().bRecoverAudios);
    QSignalSpy toggled(&rig.sw, &CategorySwitch::toggled);
    QTest::mouseClick(&rig.sw, Qt::RightButton);
    QTest::mouseClick(&rig.sw, Qt::MiddleButton);
    // The left button goes down at one end and the pointer moves to the other without a release,
    // so no click is completed.
    QTest::mousePress(&rig.sw, Qt::LeftButton, {}, QPoint(5, 37));
    QTest::mouseMove(&rig.sw, QPoint(130, 37));
    // An angle delta of -120 is one notch of an ordinary wheel, which a plain slider would answer
    // with a new value.
    QWheelEvent wheel(QPointF(60, 37), rig.sw.mapToGlobal(QPointF(60, 37)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&rig.sw, &wheel);
    EXPECT_FALSE(rig.sw.IsSliding()) << "no slide started";
    EXPECT_EQ(rig.sw.value(), CategorySwitch::kOn);
    EXPECT_EQ(App().bRecoverAudios, 1);
    EXPECT_TRUE(toggled.isEmpty());
}

TEST(CategorySwitch, DrivenSlideTakesItsOwnStep)
{
    {
        // The inner scope ends this rig before the next begins. This switch takes seven steps of
        // 10, while the one below covers the same 70 units in fourteen steps of 5.
        Rig<RecoverVideosSwitch> rig(true, App().bRecoverVideos);
        QSignalSpy toggled(&rig.sw, &CategorySwitch::toggled);
        QSignalSpy autotoggled(&rig.sw, &CategorySwitch::autotoggled);
        rig.sw.StartAutoToggle();
        ASSERT_TRUE(rig.WaitForRest(autotoggled));
        EXPECT_EQ(rig.values, Steps(85, 15, 10));
        EXPECT_EQ(App().bRecoverVideos, 0);
        EXPECT_TRUE(toggled.isEmpty());
    }
    Rig<RecoverEverythingSwitch> rig(true, App().bRecoverEverything);
    QSignalSpy autotoggled(&rig.sw, &CategorySwitch::autotoggled);
    rig.sw.StartAutoToggle();
    ASSERT_TRUE(rig.WaitForRest(autotoggled));
    EXPECT_EQ(rig.values, Steps(85, 15, 5));
    EXPECT_EQ(App().bRecoverEverything, 0);
}

TEST(CategorySwitch, ClickDuringASlideOnTurnsItBack)
{
    Rig<RecoverEmailsSwitch> rig(false, App().bRecoverEmails);
    QSignalSpy toggled(&rig.sw, &CategorySwitch::toggled);
    QTest::mouseClick(&rig.sw, Qt::LeftButton);
    QDeadlineTimer deadline(5000);
    // From 15 in steps of 5 the slide reaches 40 on its fifth step, well short of 85, so the
    // second click lands in mid-slide.
    while (rig.sw.value() < 40 && !deadline.hasExpired())
        QTest::qWait(5);
    QTest::mouseClick(&rig.sw, Qt::LeftButton);
    ASSERT_TRUE(rig.WaitForRest(toggled));
    EXPECT_EQ(rig.sw.value(), CategorySwitch::kOff);
    EXPECT_EQ(App().bRecoverEmails, 0);
    // One signal for two clicks: the slide that was turned back does not report an end of its own.
    EXPECT_EQ(toggled.size(), 1);
}

TEST(CategorySwitch, OverlappingSlidesStillComeToRest)
{
    Rig<RecoverDocumentsSwitch> rig(false, App().bRecoverDocuments);
    QSignalSpy toggled(&rig.sw, &CategorySwitch::toggled);
    QSignalSpy autotoggled(&rig.sw, &CategorySwitch::autotoggled);
    QTest::mouseClick(&rig.sw, Qt::LeftButton);
    rig.sw.StartAutoToggle();
    QDeadlineTimer deadline(5000);
    // Waits on IsSliding() and not on a spy, because either signal may report the end. The sum
    // below accepts either one, but not both.
    while (rig.sw.IsSliding() && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_FALSE(rig.sw.IsSliding());
    EXPECT_EQ(rig.sw.value(), CategorySwitch::kOn);
    EXPECT_EQ(App().bRecoverDocuments, 1);
    EXPECT_EQ(toggled.size() + autotoggled.size(), 1);
}
