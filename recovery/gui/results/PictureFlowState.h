#pragma once
#include <QImage>
#include <QString>
#include <QTimer>
#include <QVector>

// Fixed point throughout the cover flow: lengths and sines in 1/1024, angles in
// 1/1024 of a turn (256 a quarter turn), animation positions 16.16.
long fsin(int angle);

// Where one slide is drawn.
struct SlideInfo {
    int slideIndex = 0;
    int angle = 0;
    long cx = 0;
    long cy = 0;
    // 0 invisible, 256 opaque; between, mixed with the background.
    int blend = 0;
};

class CoverFlowState
{
public:
    CoverFlowState();
    ~CoverFlowState();
    CoverFlowState(const CoverFlowState&) = delete;
    CoverFlowState& operator=(const CoverFlowState&) = delete;

    int slideCount() const { return slideImages.size(); }
    bool HasSlide(qint64 index) const { return index >= 0 && index < slideImages.size(); }
    // The offsets of the side slides follow the slide width.
    void computeGeometry();
    // Every slide at rest around the centre index.
    void placeSlides();

    QRgb backgroundColor = 0;
    int slideWidth = 150;
    int slideHeight = 200;
    // 0 none, 1 plain reflection, 2 blurred reflection.
    int reflectionEffect = 2;
    // Owned; null until the slide's picture is made.
    QVector<QImage*> slideImages;
    QVector<ulong> fileIds;
    QVector<long> pictureMade;
    QVector<uint> types;
    QVector<QString> names;
    int angle = 199;
    int spacing = 40;
    long offsetX = 0;
    long offsetY = 0;
    SlideInfo centerSlide;
    QVector<SlideInfo> leftSlides;
    QVector<SlideInfo> rightSlides;
    qint64 centerIndex = 0;
};

class CoverFlowAnimation
{
public:
    explicit CoverFlowAnimation(CoverFlowState* state);

    void start(int index);
    void stop(int index);
    // One tick of a move: eases towards the target, slower on arrival.
    void advance();
    // In 1/65536 of a slide per tick, by the frame's distance from the target.
    static long Speed(qint64 frame, int target);

    CoverFlowState* state;
    int target = 0;
    int step = 0;
    qint64 frame = 0;
    QTimer animateTimer;

private:
    void FadeSideSlides(int pos);
};
