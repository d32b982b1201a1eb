/*
 * Pins the cover flow's arithmetic, its browsing behaviour and its drawing to exact numbers. The
 * math tests work on a bare CoverFlowState and on free-standing functions, the browsing tests on a
 * CountingFlow, whose picture source notes the slide ids it was asked for, and the drawing tests
 * on surfaces, the surface cache and a grabbed frame. A move does not end by itself here: a test
 * starts it, reads AnimationStep and AnimationTarget, and calls Settle to tick it to its end
 * before it reads the new centre.
 */
#include "recovery/gui/results/PictureFlow.h"
#include "recovery/gui/results/PictureFlowRenderer.h"
#include "recovery/gui/results/PictureFlowState.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

QImage Solid(QColor color, int w = 60, int h = 40)
{
    // A new QImage holds undefined pixels, so the fill below has to come before any use.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A flow whose picture source records every picture it is asked for.
struct CountingFlow {
    // The source captures this, so the object must stay where it was built. Fill gives each slide
    // its index as id, so asked can be read as a set of slide indexes.
    CountingFlow()
    {
        flow.SetPictureSource([this](ulong id, uint) {
            asked.insert(int(id));
            return Solid(Qt::red);
        });
    }
    // The slides are added with a null picture, so what they show has to come from the picture
    // source.
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i)
            flow.addSlide(QImage(), ulong(i), QStringLiteral("slide %1").arg(i), 8);
    }
    // Runs the move under way to its end, tick by tick.
    int Settle()
    {
        int ticks = 0;
        // The cap keeps a move that never reaches step 0 from hanging the test. The slot is
        // invoked by name on the same thread, so it has run before the condition is checked again.
        while (flow.AnimationStep() != 0 && ticks < 10000) {
            QMetaObject::invokeMethod(&flow, "updateAnimation");
            ++ticks;
        }
        return ticks;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        flow.KeyPressSlot(&event);
        // A key press event starts out accepted, so false here means that the slot ignored the
        // key.
        accepted = event.isAccepted();
    }
    Browser flow;
    std::set<int> asked;
    bool accepted = false;
};

} // namespace

TEST(PictureFlowMath, SineTableInterpolatesAndWraps)
{
    // Angle 8 lies halfway between 0 and 16 and gives (3 + 103) / 2 = 53. A full turn is 1024:
    // 1024 reads as 0, and -825 reads as -825 + 1024 = 199, both giving 961. The two halves are
    // not exact mirrors: 8 gives 53 but 520, half a turn on, gives -54.
    struct Case {
        int angle;
        long value;
    } cases[] = {
        {0, 3},      {16, 103},  {8, 53},     {199, 961},  {455, 347}, {256, 1023},
        {520, -54},  {768, -1024}, {1024, 3}, {-825, 961}, {-256, -1024}, {1023, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fsin(c.angle), c.value) << c.angle;
}

TEST(PictureFlowMath, GeometryFollowsTheSlideWidth)
{
    CoverFlowState state;
    EXPECT_EQ(state.offsetX, 204375);
    EXPECT_EQ(state.offsetY, 110475);
    // Writing the width changes no offset until computeGeometry runs. Both offsets then shrink to
    // four fifths: 204375 * 4 / 5 = 163500 and 110475 * 4 / 5 = 88380.
    state.slideWidth = 120;
    state.computeGeometry();
    EXPECT_EQ(state.offsetX, 163500);
    EXPECT_EQ(state.offsetY, 88380);

    state.centerIndex = 10;
    state.placeSlides();
    // The four slides nearest the centre on each side are opaque, the fifth is at half strength
    // and the sixth is invisible.
    const int blends[6] = {256, 256, 256, 256, 128, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(state.leftSlides[i].slideIndex, 9 - i);
        EXPECT_EQ(state.rightSlides[i].slideIndex, 11 + i);
        // Neighbours stand 40 * 1024 = 40960 apart, counted from offsetX: slot 0 at 163500, slot 1
        // at 204460, slot 5 at 368300. The left side is the same with the sign turned.
        EXPECT_EQ(state.leftSlides[i].cx, -(163500 + 40L * i * 1024));
        EXPECT_EQ(state.rightSlides[i].cx, 163500 + 40L * i * 1024);
        EXPECT_EQ(state.rightSlides[i].angle, -199);
        EXPECT_EQ(state.leftSlides[i].blend, blends[i]);
        EXPECT_EQ(state.rightSlides[i].blend, blends[i]);
    }
}

TEST(PictureFlowMath, SpeedEasesFromTwoSlidesAwayToArrival)
{
    // One slide is 65536 frame units and the target is 0. The speed depends on the distance alone,
    // not on its direction, and stops growing at two slides: 5 and -3 slides away give the same
    // 33264 as 2.
    struct Case {
        qint64 frame;
        long speed;
    } cases[] = {{0, 512}, {65536, 16944}, {131072, 33264}, {5 * 65536, 33264}, {-3 * 65536, 33264}};
    for (const Case& c : cases)
        EXPECT_EQ(CoverFlowAnimation::Speed(c.frame, 0), c.speed) << c.frame;
}

TEST(PictureFlowSlides, PicturesAreMadeOnlyNearTheCentre)
{
    CountingFlow f;
    f.Fill(100);
    EXPECT_EQ(f.flow.slideCount(), 100);
    EXPECT_EQ(f.asked, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    f.flow.showSlide(50);
    // The first seven stay in the set from the time the flow was filled around slide 0. The jump
    // to 50 adds six slides before the target and five after it, 44 to 55, and none of those
    // passed on the way.
    std::set<int> expected{0, 1, 2, 3, 4, 5, 6};
    for (int i = 44; i <= 55; ++i)
        expected.insert(i);
    EXPECT_EQ(f.asked, expected);
    EXPECT_TRUE(f.flow.PictureMade(55));
    EXPECT_FALSE(f.flow.PictureMade(56));
    // The jump has begun but no tick has run, so the target is already 50 while the centre has yet
    // to get there.
    EXPECT_EQ(f.flow.AnimationStep(), 1);
    EXPECT_EQ(f.flow.AnimationTarget(), 50);
    f.Settle();
    EXPECT_EQ(f.flow.centerIndex(), 50);

    // Stepping on makes the pictures six and seven ahead; a null picture
    // made there becomes the generic file picture.
    f.flow.SetPictureSource([](ulong, uint) { return QImage(); });
    // The new source does not write to asked, so from here PictureMade is what tells whether a
    // slide was made.
    f.flow.showNext();
    EXPECT_TRUE(f.flow.PictureMade(56));
    EXPECT_TRUE(f.flow.PictureMade(57));
    EXPECT_FALSE(f.flow.slide(57).isNull());

    // Out of range asks give nothing and change nothing.
    EXPECT_EQ(f.flow.slideId(100), 0u);
    EXPECT_EQ(f.flow.slideType(-1), 0u);
    EXPECT_TRUE(f.flow.slideName(100).isEmpty());
    // Index 100 is one past the last slide, so the picture is dropped. A centre out of range is
    // treated differently: it is clamped, 500 to 99 and -5 to 0.
    f.flow.setSlide(100, Solid(Qt::blue));
    f.flow.setCenterIndex(500);
    EXPECT_EQ(f.flow.centerIndex(), 99);
    f.flow.setCenterIndex(-5);
    EXPECT_EQ(f.flow.centerIndex(), 0);
}

TEST(PictureFlowSlides, AnEmptyFlowStaysAtZeroAndReportsNothing)
{
    CountingFlow f;
    // showSlide names both a signal with id and type and a method that takes an index, so
    // qOverload has to pick the signal.
    QSignalSpy reports(&f.flow, qOverload<ulong, uint>(&PictureFlow::showSlide));
    f.flow.setCenterIndex(3);
    f.flow.showSlide(4);
    f.Key(Qt::Key_Right);
    f.Key(Qt::Key_Left, Qt::ControlModifier);
    f.flow.resize(200, 100);
    // x = 150 lies in the right half of the 200 wide widget, where a click would step forward if
    // there were slides.
    QTest::mouseClick(&f.flow, Qt::LeftButton, Qt::NoModifier, QPoint(150, 50));
    EXPECT_EQ(f.flow.centerIndex(), 0);
    EXPECT_EQ(f.flow.AnimationStep(), 0);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(f.asked.empty());

    // Cleared in the middle of a move, the flow does not run on past its slides.
    f.Fill(20);
    f.flow.showSlide(15);
    f.flow.clear();
    EXPECT_EQ(f.flow.slideCount(), 0);
    EXPECT_EQ(f.flow.AnimationStep(), 0);
    EXPECT_EQ(f.flow.centerIndex(), 0);
}

TEST(PictureFlowInput, KeysAndClicksMoveTheFlowAndReportTheCentreBeforeTheMove)
{
    CountingFlow f;
    f.Fill(30);
    f.flow.resize(201, 100);
    QSignalSpy reports(&f.flow, qOverload<ulong, uint>(&PictureFlow::showSlide));

    f.Key(Qt::Key_Right);
    EXPECT_TRUE(f.accepted);
    ASSERT_EQ(reports.count(), 1);
    // takeFirst also removes the report, so later counts start from none.
    EXPECT_EQ(reports.takeFirst().at(0).value<ulong>(), 0u) << "the slide centred before the move";
    EXPECT_EQ(f.flow.AnimationTarget(), 1);
    // Pressed again while moving right: two ahead at most.
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Down);
    // No tick has run since the first key, so the centre is still 0 and both extra presses stop at
    // 0 + 2.
    EXPECT_EQ(f.flow.AnimationTarget(), 2);
    f.Settle();
    EXPECT_EQ(f.flow.centerIndex(), 2);

    // Left while moving right turns back to the centre slide.
    f.Key(Qt::Key_Right);
    f.Key(Qt::Key_Up);
    EXPECT_EQ(f.flow.AnimationTarget(), 2);
    f.Settle();
    EXPECT_EQ(f.flow.centerIndex(), 2);

    // Ctrl+Left jumps ten back, never below 0; Ctrl+Right stays.
    f.flow.setCenterIndex(25);
    f.Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(f.flow.AnimationTarget(), 15);
    f.flow.setCenterIndex(4);
    f.Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(f.flow.AnimationTarget(), 0);
    // This also ends the move to 0 that the last key began, so a step of 0 below shows that
    // Ctrl+Right started nothing. The key is still reported, with the centre slide's id 4.
    f.flow.setCenterIndex(4);
    reports.clear();
    f.Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(f.flow.AnimationStep(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.takeFirst().at(0).value<ulong>(), 4u);

    // Other keys pass on.
    f.Key(Qt::Key_A);
    EXPECT_FALSE(f.accepted);
    EXPECT_EQ(reports.count(), 0);

    // The middle column (width 201 / 2 = 100) counts as the left half.
    QTest::mouseClick(&f.flow, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_EQ(f.flow.AnimationTarget(), 3);
    f.Settle();
    QTest::mouseClick(&f.flow, Qt::LeftButton, Qt::NoModifier, QPoint(101, 50));
    // The flow had settled at 3, so 4 is a real step to the right. The two clicks account for the
    // two reports.
    EXPECT_EQ(f.flow.AnimationTarget(), 4);
    EXPECT_EQ(reports.count(), 2);

    // The ends do not move.
    f.flow.setCenterIndex(29);
    f.flow.showNext();
    EXPECT_EQ(f.flow.AnimationStep(), 0);
    f.flow.setCenterIndex(0);
    f.flow.showPrevious();
    EXPECT_EQ(f.flow.AnimationStep(), 0);
}

TEST(PictureFlowRender, SurfaceHoldsTheSlideTransposedWithItsReflection)
{
    QImage picture(120, 100, QImage::Format_RGB32);
    // Every position gets its own colour, so a surface that is shifted, mirrored or not transposed
    // cannot match. The largest values, 119 * 2 and 99 * 2, still fit a byte.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 2, 50));
    const QRgb bg = qRgb(0, 0, 0);
    // The caller owns the returned image. The surface is twice the slide height wide and the slide
    // width high, and picture pixel (x, y) lands at (33 + y, x), where 33 is 100 / 3.
    std::unique_ptr<QImage> plain(PictureFlowSoftwareRenderer::makeSurface(picture, 120, 100, bg, 1));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), QSize(200, 120));
    EXPECT_EQ(plain->pixel(32, 10), 0xFF000000u) << "above the picture";
    EXPECT_EQ(plain->pixel(33, 10), picture.pixel(10, 0));
    EXPECT_EQ(plain->pixel(132, 7), picture.pixel(7, 99));
    // Reflection: 67 columns starting at half strength.
    EXPECT_EQ(plain->pixel(133, 7), PictureFlowSoftwareRenderer::blendPixel(picture.pixel(7, 99), bg, 128));
    // The last column lies 66 past the start of the reflection, so it mirrors row 99 - 66 = 33, at
    // weight 128 / 67 = 1 of 256.
    EXPECT_EQ(plain->pixel(199, 7),
              PictureFlowSoftwareRenderer::blendPixel(picture.pixel(7, 33), bg, (128 * 67 - 128 * 66) / 67));

    std::unique_ptr<QImage> blurred(PictureFlowSoftwareRenderer::makeSurface(picture, 120, 100, bg, 2));
    // Column 100 is picture row 100 - 33 = 67, unchanged although the blur has run on the same
    // surface.
    EXPECT_EQ(blurred->pixel(100, 60), picture.pixel(60, 67)) << "the picture is restored after the blur";
    EXPECT_NE(blurred->pixel(150, 60), plain->pixel(150, 60)) << "the reflection is blurred";

    std::unique_ptr<QImage> none(PictureFlowSoftwareRenderer::makeSurface(picture, 120, 100, bg, 0));
    EXPECT_EQ(none->pixel(150, 60), 0xFF000000u);
    EXPECT_EQ(PictureFlowSoftwareRenderer::makeSurface(picture, 0, 100, bg, 2), nullptr);
}

TEST(PictureFlowRender, BlendMixesEachByteSeparately)
{
    // Weights run from 0 to 256 and the background gets the rest. Fractions are cut off: 101 at
    // weight 128 gives 50 and 255 at weight 64 gives 63. The alpha of the input is ignored and the
    // result is opaque.
    struct Case {
        QRgb color, bg;
        int weight;
        QRgb result;
    } cases[] = {
        {qRgb(200, 100, 50), qRgb(0, 0, 0), 256, qRgb(200, 100, 50)},
        {qRgb(200, 100, 50), qRgb(0, 0, 0), 0, qRgb(0, 0, 0)},
        {qRgb(200, 101, 51), qRgb(10, 20, 30), 128, qRgb(5 + 100, 10 + 50, 15 + 25)},
        {qRgba(255, 255, 255, 0), qRgb(0, 0, 0), 64, qRgb(63, 63, 63)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureFlowSoftwareRenderer::blendPixel(c.color, c.bg, c.weight), c.result) << c.weight;
}

TEST(PictureFlowRender, CacheKeepsAHundredSurfacesAndFollowsTheBackground)
{
    CoverFlowState state;
    state.slideWidth = 12;
    state.slideHeight = 10;
    for (int i = 0; i < 150; ++i) {
        state.slideImages.append(new QImage(Solid(Qt::red)));
        state.fileIds.append(ulong(i));
    }
    PictureFlowSoftwareRenderer renderer;
    // The renderer keeps a plain pointer, so state is declared first and outlives it.
    renderer.state = &state;
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(renderer.surfaceFor(i));
    EXPECT_EQ(renderer.CachedSurfaces(), 100);
    QImage* last = renderer.surfaceFor(149);
    EXPECT_EQ(renderer.surfaceFor(149), last) << "a cached surface is reused";
    EXPECT_EQ(renderer.surfaceFor(150), nullptr);
    EXPECT_EQ(renderer.surfaceFor(-1), nullptr);

    // A missing picture draws the blank slide: black inside a grey frame.
    delete state.slideImages[3];
    state.slideImages[3] = nullptr;
    const QImage* blank = renderer.surfaceFor(3);
    ASSERT_TRUE(blank);
    // With a height of 10 the picture begins at column 10 / 3 = 3. Two pixels in from the corner
    // is still frame, five pixels in is the black inside.
    EXPECT_EQ(blank->pixel(3 + 2, 2), qRgb(64, 64, 64));
    EXPECT_EQ(blank->pixel(3 + 5, 5), qRgb(0, 0, 0));

}

TEST(PictureFlowRender, OffscreenFrameShowsCentreSideSlidesAndReflection)
{
    Browser flow;
    const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
    // Ids 0, 1 and 2 become red, green and blue, so with slide 1 in the centre red belongs on the
    // left and blue on the right.
    flow.SetPictureSource([&](ulong id, uint) { return Solid(colours[id % 3]); });
    flow.setSlideSize(QSize(120, 100));
    flow.setBackgroundColor(Qt::black);
    flow.resize(500, 200);
    for (int i = 0; i < 3; ++i)
        flow.addSlide(QImage(), ulong(i), QString(), 8);
    flow.setCenterIndex(1);
    QCoreApplication::processEvents();
    const QImage frame = flow.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(frame.size(), QSize(500, 200));

    EXPECT_EQ(frame.pixel(250, 60), qRgb(0, 255, 0)) << "centre slide";
    EXPECT_EQ(frame.pixel(250, 20), qRgb(0, 0, 0)) << "above the centre slide";
    const QColor mirror = frame.pixelColor(250, 150);
    EXPECT_EQ(mirror.red(), 0);
    EXPECT_GT(mirror.green(), 20) << "reflection";
    // A reflection starts at half strength, 255 * 128 / 256 = 127 for full green, so a value of
    // 130 or more would mean it was not faded.
    EXPECT_LT(mirror.green(), 130) << "reflection is faded";
    EXPECT_EQ(frame.pixel(2, 100), qRgb(0, 0, 0)) << "left edge";

    int reds = 0, blues = 0;
    // Row 100 is searched for the pure colours on their own side. A count is enough, because the
    // exact columns depend on the perspective.
    for (int x = 0; x < 500; ++x) {
        const QRgb p = frame.pixel(x, 100);
        reds += p == qRgb(255, 0, 0) && x < 250;
        blues += p == qRgb(0, 0, 255) && x > 250;
    }
    EXPECT_GT(reds, 10) << "the left neighbour is drawn turned away";
    EXPECT_GT(blues, 10) << "the right neighbour is drawn turned away";

    // A new background reaches the surfaces too, not only the empty columns.
    flow.setBackgroundColor(Qt::blue);
    QCoreApplication::processEvents();
    const QImage blue = flow.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(blue.pixel(2, 100), qRgb(0, 0, 255));
    EXPECT_EQ(blue.pixel(250, 20), qRgb(0, 0, 255)) << "above the centre slide, inside its surface";
    EXPECT_EQ(blue.pixel(250, 60), qRgb(0, 255, 0));

    // Any size, zero included, draws without fault.
    for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(3, 2), QSize(500, 1)}) {
        flow.resize(size);
        flow.grab();
    }
}
