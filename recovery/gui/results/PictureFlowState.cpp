#include "recovery/gui/results/PictureFlowState.h"

#include <QtGlobal>

namespace {

constexpr int kSideSlides = 6;

const int kSinTable[65] = {3,    103,  202,  300,  394,  485,  571,  652,  726,  793,  853,  904,  947,
                           980,  1004, 1019, 1023, 1018, 1003, 978,  944,  901,  849,  789,  721,  647,
                           566,  479,  388,  294,  196,  97,   -4,   -104, -203, -301, -395, -486, -572,
                           -653, -727, -794, -854, -905, -948, -981, -1005, -1020, -1024, -1019, -1004, -979,
                           -945, -902, -850, -790, -722, -648, -567, -480, -389, -295, -197, -98,  3};

long FixedMul(qint64 a, qint64 b)
{
    return long((a * b) >> 10);
}

} // namespace

long fsin(int angle)
{
    const int a = ((angle % 1024) + 1024) & 1023;
    const int i = a >> 4;
    const int r = a - 16 * i;
    return kSinTable[i] + (kSinTable[i + 1] - kSinTable[i]) * r / 16;
}

CoverFlowState::CoverFlowState()
{
    computeGeometry();
    placeSlides();
}

CoverFlowState::~CoverFlowState()
{
    qDeleteAll(slideImages);
}

void CoverFlowState::computeGeometry()
{
    const long half = slideWidth / 2;
    const long s = fsin(angle);
    const long c = fsin(angle + 256);
    offsetX = (1024 - c) * half + long(slideWidth) * 1024;
    offsetY = s * half + long(slideWidth) * 256;
}

void CoverFlowState::placeSlides()
{
    centerSlide = SlideInfo{int(centerIndex), 0, 0, 0, 256};
    leftSlides.resize(kSideSlides);
    rightSlides.resize(kSideSlides);
    for (int i = 0; i < kSideSlides; ++i) {
        const int blend = i == 4 ? 128 : i == 5 ? 0 : 256;
        const long shift = long(spacing) * i * 1024;
        leftSlides[i] = SlideInfo{int(centerIndex) - 1 - i, angle, -(offsetX + shift), offsetY, blend};
        rightSlides[i] = SlideInfo{int(centerIndex) + 1 + i, -angle, offsetX + shift, offsetY, blend};
    }
}

CoverFlowAnimation::CoverFlowAnimation(CoverFlowState* s) : state(s)
{
}

void CoverFlowAnimation::start(int index)
{
    target = index;
    if (animateTimer.isActive() || !state)
        return;
    step = index < state->centerSlide.slideIndex ? -1 : 1;
    animateTimer.start(0);
}

void CoverFlowAnimation::stop(int index)
{
    step = 0;
    target = index;
    frame = qint64(index) << 16;
    animateTimer.stop();
}

long CoverFlowAnimation::Speed(qint64 frame, int target)
{
    const qint64 distance = qMin<qint64>(qAbs(frame - (qint64(target) << 16)), 2 * 65536);
    const int easing = int(1024 * (distance - 65536) / 262144);
    return 16 * fsin(easing) + 16896;
}

void CoverFlowAnimation::advance()
{
    if (!animateTimer.isActive() || step == 0 || !state)
        return;
    CoverFlowState& s = *state;
    frame += Speed(frame, target) * step;

    int index = int(frame >> 16);
    const int pos = int(frame & 0xFFFF);
    const int neg = 65536 - pos;
    const int tick = step < 0 ? neg : pos;
    const long ftick = tick >> 6;
    if (step < 0)
        ++index;

    if (s.centerIndex != index) {
        s.centerIndex = index;
        frame = qint64(index) << 16;
        s.centerSlide.slideIndex = index;
        for (int i = 0; i < s.leftSlides.size(); ++i)
            s.leftSlides[i].slideIndex = index - 1 - i;
        for (int i = 0; i < s.rightSlides.size(); ++i)
            s.rightSlides[i].slideIndex = index + 1 + i;
    }

    s.centerSlide.angle = (step * tick * s.angle) >> 16;
    s.centerSlide.cx = -step * FixedMul(s.offsetX, ftick);
    s.centerSlide.cy = FixedMul(s.offsetY, ftick);

    if (s.centerIndex == target) {
        stop(target);
        s.placeSlides();
        return;
    }

    for (int i = 0; i < s.leftSlides.size(); ++i) {
        SlideInfo& si = s.leftSlides[i];
        si.angle = s.angle;
        si.cx = -(long(s.spacing) * i * 1024) - long(s.spacing) * step * ftick - s.offsetX;
        si.cy = s.offsetY;
    }
    for (int i = 0; i < s.rightSlides.size(); ++i) {
        SlideInfo& si = s.rightSlides[i];
        si.angle = -s.angle;
        si.cx = s.offsetX + long(s.spacing) * i * 1024 - long(s.spacing) * step * ftick;
        si.cy = s.offsetY;
    }

    // The slide coming in from the side turns towards the viewer.
    if (step > 0 && !s.rightSlides.isEmpty()) {
        SlideInfo& si = s.rightSlides[0];
        si.angle = -(neg * s.angle) >> 16;
        si.cx = FixedMul(s.offsetX, neg >> 6);
        si.cy = FixedMul(s.offsetY, neg >> 6);
    } else if (step < 0 && !s.leftSlides.isEmpty()) {
        SlideInfo& si = s.leftSlides[0];
        si.angle = (pos * s.angle) >> 16;
        si.cx = -FixedMul(s.offsetX, pos >> 6);
        si.cy = FixedMul(s.offsetY, pos >> 6);
    }

    if (index > target && step > 0)
        step = -1;
    if (index < target && step < 0)
        step = 1;

    FadeSideSlides(pos);
}

void CoverFlowAnimation::FadeSideSlides(int pos)
{
    CoverFlowState& s = *state;
    const int f = (pos >> 8) >> 1;
    const bool right = step > 0;
    const int n = s.leftSlides.size();
    for (int i = 0; i < n; ++i) {
        int blend = 256;
        if (i == n - 1)
            blend = right ? 0 : 128 - f;
        else if (i == n - 2)
            blend = right ? 128 - f : 256 - f;
        else if (i == n - 3)
            blend = right ? 256 - f : 256;
        s.leftSlides[i].blend = blend;
    }
    const int m = s.rightSlides.size();
    for (int i = 0; i < m; ++i) {
        int blend = i < m - 2 ? 256 : 128;
        if (i == m - 1)
            blend = right ? f : 0;
        else if (i == m - 2)
            blend = right ? 128 + f : f;
        else if (i == m - 3)
            blend = right ? 256 : 128 + f;
        s.rightSlides[i].blend = blend;
    }
}
