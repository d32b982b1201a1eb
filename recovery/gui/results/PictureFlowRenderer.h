#pragma once
#include "recovery/gui/results/PictureFlowState.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>

class PictureFlow;

class PictureFlowAbstractRenderer
{
public:
    virtual ~PictureFlowAbstractRenderer() = default;
    // Rebuilds the off-screen image for the widget's size.
    virtual void resetBuffer() = 0;
    // Brings the off-screen image up to date and paints it on the widget.
    virtual void paintFlow() = 0;

    CoverFlowState* state = nullptr;
    bool dirty = false;
    PictureFlow* widget = nullptr;
};

// Draws the flow in integer arithmetic: one ray per column through the turned
// plane of each slide, each slide taken from a cached transposed surface.
class PictureFlowSoftwareRenderer : public PictureFlowAbstractRenderer
{
public:
    ~PictureFlowSoftwareRenderer() override;

    void resetBuffer() override;
    void paintFlow() override;

    // A w x h slide as a surface 2h wide and w high, transposed, with its
    // reflection; null for an empty size. Owned by the caller.
    static QImage* makeSurface(const QImage& picture, int w, int h, QRgb background, int mode);
    static QRgb blendPixel(QRgb color, QRgb background, int weight);
    // The surface to draw for a slide, owned here; null outside the slides.
    QImage* surfaceFor(int index);
    QRect drawSlide(const SlideInfo& slide, int col1, int col2);
    void drawSlides();
    void redrawBuffer();

    const QImage& Buffer() const { return buffer; }
    int CachedSurfaces() const { return surfaceCache.size(); }

private:
    void ForgetSurfaces();

    QSize size;
    QRgb bgcolor = 0;
    int effect = -1;
    QImage buffer;
    QVector<long> rays;
    QImage* blankSurface = nullptr;
    QCache<int, QImage> surfaceCache{100};
    // The picture each cached surface was made from, by image serial: a
    // picture freed and made again may come back at the same address.
    QHash<int, qint64> imageHash;
};
