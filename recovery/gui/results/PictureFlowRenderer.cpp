#include "recovery/gui/results/PictureFlowRenderer.h"

#include "recovery/gui/results/PictureFlow.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// a / b in fixed point; the caller makes sure b is not 0.
qint64 FixedDiv(qint64 a, qint64 b)
{
    return (a * (qint64(1) << 20) / b) >> 10;
}

// One pass of the reflection blur along a line of pixels.
template <typename At>
void BlurLine(int count, At at)
{
    if (count <= 0)
        return;
    int acc[3];
    const QRgb first = *at(0);
    for (int c = 0; c < 3; ++c)
        acc[c] = 16 * int((first >> (8 * c)) & 0xFF);
    for (int i = 1; i < count; ++i) {
        QRgb* p = at(i);
        QRgb value = *p & 0xFF000000;
        for (int c = 0; c < 3; ++c) {
            acc[c] += (16 * int((*p >> (8 * c)) & 0xFF) - acc[c]) >> 1;
            value |= QRgb((acc[c] >> 4) & 0xFF) << (8 * c);
        }
        *p = value;
    }
}

void BlurRect(QImage& image, int x0, int x1, int y0, int y1)
{
    x0 = qMax(x0, 0);
    y0 = qMax(y0, 0);
    x1 = qMin(x1, image.width() - 1);
    y1 = qMin(y1, image.height() - 1);
    if (x0 > x1 || y0 > y1)
        return;
    auto px = [&](int x, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; };
    const int rows = y1 - y0 + 1;
    const int cols = x1 - x0 + 1;
    for (int round = 0; round < 2; ++round) {
        for (int x = x0; x <= x1; ++x)
            BlurLine(rows, [&](int i) { return px(x, y0 + i); });
        for (int y = y0; y <= y1; ++y)
            BlurLine(cols, [&](int i) { return px(x0 + i, y); });
        for (int x = x0; x <= x1; ++x)
            BlurLine(rows, [&](int i) { return px(x, y1 - i); });
        for (int y = y0; y <= y1; ++y)
            BlurLine(cols, [&](int i) { return px(x1 - i, y); });
    }
}

void CopySlide(QImage& surface, const QImage& slide, int hofs)
{
    for (int x = 0; x < slide.width(); ++x)
        for (int y = 0; y < slide.height(); ++y)
            surface.setPixel(hofs + y, x, slide.pixel(x, y));
}

} // namespace

PictureFlowSoftwareRenderer::~PictureFlowSoftwareRenderer()
{
    surfaceCache.clear();
    delete blankSurface;
}

QRgb PictureFlowSoftwareRenderer::blendPixel(QRgb color, QRgb background, int weight)
{
    QRgb result = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = int((color >> shift) & 0xFF);
        const int bg = int((background >> shift) & 0xFF);
        result |= QRgb(bg * (256 - weight) / 256 + weight * c / 256) << shift;
    }
    return result;
}

QImage* PictureFlowSoftwareRenderer::makeSurface(const QImage& picture, int w, int h, QRgb background, int mode)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    QImage slide(w, h, QImage::Format_RGB32);
    if (picture.isNull())
        slide.fill(background);
    else
        slide = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    const int hs = 2 * h;
    const int hofs = h / 3;
    auto* surface = new QImage(hs, w, QImage::Format_RGB32);
    surface->fill(background);
    CopySlide(*surface, slide, hofs);
    if (mode != 0) {
        const int ht = hs - h - hofs;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < ht; ++y)
                surface->setPixel(hofs + h + y, x,
                                  blendPixel(slide.pixel(x, h - 1 - y), background, (128 * ht - 128 * y) / ht));
    }
    if (mode == 2) {
        BlurRect(*surface, hs / 2, hs - 1, 0, w - 1);
        CopySlide(*surface, slide, hofs);
    }
    return surface;
}

void PictureFlowSoftwareRenderer::ForgetSurfaces()
{
    surfaceCache.clear();
    imageHash.clear();
    delete blankSurface;
    blankSurface = nullptr;
}

void PictureFlowSoftwareRenderer::resetBuffer()
{
    if (!widget)
        return;
    ForgetSurfaces();
    size = widget->size();
    const int W = qMax(size.width(), 0);
    const int H = qMax(size.height(), 0);
    buffer = QImage(W, H, QImage::Format_RGB32);
    buffer.fill(bgcolor);
    rays.clear();
    if (W > 0 && H > 0) {
        const int ww = (W + 1) / 2;
        const int hh = (H + 1) / 2;
        rays.resize(2 * ww);
        for (int i = 0; i < ww; ++i) {
            const long g = (512 + 1024L * i) / (2L * hh);
            rays[ww - 1 - i] = -g;
            rays[ww + i] = g;
        }
    }
    dirty = true;
}

void PictureFlowSoftwareRenderer::paintFlow()
{
    if (!widget || !state)
        return;
    if (widget->size() != size)
        resetBuffer();
    // Surfaces carry the background and the reflection they were made with.
    if (state->backgroundColor != bgcolor) {
        bgcolor = state->backgroundColor;
        ForgetSurfaces();
    }
    if (state->reflectionEffect != effect) {
        effect = state->reflectionEffect;
        ForgetSurfaces();
    }
    if (dirty)
        redrawBuffer();
    QPainter painter(widget);
    painter.drawImage(QPoint(0, 0), buffer);
}

void PictureFlowSoftwareRenderer::redrawBuffer()
{
    buffer.fill(state ? state->backgroundColor : bgcolor);
    drawSlides();
    dirty = false;
}

void PictureFlowSoftwareRenderer::drawSlides()
{
    if (!state || buffer.isNull())
        return;
    const QRect centre = drawSlide(state->centerSlide, -1, -1);
    int c1 = centre.left();
    int c2 = centre.right();
    for (const SlideInfo& slide : std::as_const(state->leftSlides)) {
        const QRect r = drawSlide(slide, 0, c1 - 1);
        if (!r.isEmpty())
            c1 = r.left();
    }
    for (const SlideInfo& slide : std::as_const(state->rightSlides)) {
        const QRect r = drawSlide(slide, c2 + 1, buffer.width());
        if (!r.isEmpty())
            c2 = r.right();
    }
}

QImage* PictureFlowSoftwareRenderer::surfaceFor(int index)
{
    if (!state || !state->HasSlide(index))
        return nullptr;
    const int w = state->slideWidth;
    const int h = state->slideHeight;
    const QImage* picture = state->slideImages.at(index);
    if (!picture || picture->isNull()) {
        surfaceCache.remove(index);
        imageHash.remove(index);
        if (!blankSurface && w > 0 && h > 0) {
            QImage blank(w, h, QImage::Format_RGB32);
            QPainter painter(&blank);
            QLinearGradient gradient(QPointF(w * 4 / 10, 0), QPointF(w * 6 / 10, h));
            gradient.setColorAt(0, Qt::black);
            gradient.setColorAt(1, Qt::black);
            painter.fillRect(0, 0, w, h, gradient);
            painter.setPen(QPen(QColor(64, 64, 64), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(2, 2, w - 4, h - 4);
            painter.end();
            blankSurface = makeSurface(blank, w, h, bgcolor, state->reflectionEffect);
        }
        return blankSurface;
    }
    if (imageHash.value(index, 0) == picture->cacheKey())
        if (QImage* cached = surfaceCache.object(index))
            return cached;
    QImage* surface = makeSurface(*picture, w, h, bgcolor, state->reflectionEffect);
    if (!surface)
        return nullptr;
    surfaceCache.insert(index, surface, 1);
    imageHash.insert(index, picture->cacheKey());
    return surface;
}

QRect PictureFlowSoftwareRenderer::drawSlide(const SlideInfo& slide, int col1, int col2)
{
    if (slide.blend == 0 || !state)
        return QRect();
    const QImage* src = surfaceFor(slide.slideIndex);
    if (!src)
        return QRect();
    const int W = buffer.width();
    const int H = buffer.height();
    if (W <= 0 || H <= 0 || rays.size() < W)
        return QRect();
    const int sw = src->height();
    const int sh = src->width();

    if (col1 > col2)
        std::swap(col1, col2);
    col1 = qMax(col1, 0);
    if (col2 < 0)
        col2 = W - 1;
    col1 = qMin(col1, W - 1);
    col2 = qMin(col2, W - 1);

    const qint64 distance = qint64(H) * 1024;
    const qint64 cosine = fsin(slide.angle + 256);
    const qint64 sine = fsin(slide.angle);
    const qint64 w = state->slideWidth;
    const qint64 xs = slide.cx - (w * cosine) / 2;
    const qint64 ys = slide.cy - (w * sine) / 2;
    const qint64 dist = distance + ys;
    // A slide at or behind the eye has no first column.
    if (dist <= 0 || cosine == 0)
        return QRect();
    const qint64 xi = qMax<qint64>(0, (qint64(W) * 512 + FixedDiv(xs * H, dist)) >> 10);
    if (xi >= W)
        return QRect();

    int left = -1;
    int right = -1;
    for (int x = int(qMax<qint64>(xi, col1)); x <= col2; ++x) {
        qint64 hity = 0;
        if (sine != 0) {
            qint64 fk = rays[x];
            const qint64 t = fk * H + (cosine * slide.cy) / sine - slide.cx;
            fk -= FixedDiv(cosine, sine);
            if (fk == 0)
                continue;
            hity = -FixedDiv(t, fk);
        }
        const qint64 d = distance + hity;
        if (d < 0)
            continue;
        const qint64 hitx = (d * rays[x]) >> 10;
        const qint64 column = (FixedDiv(hitx - slide.cx, cosine) >> 10) + sw / 2;
        if (column >= sw)
            break;
        if (column < 0)
            continue;
        if (left < 0)
            left = x;
        right = x;

        const QRgb* line = reinterpret_cast<const QRgb*>(src->constScanLine(int(column)));
        const qint64 dy = d / H;
        qint64 p1 = qint64(sh / 2) * 1024 - dy / 2;
        qint64 p2 = qint64(sh / 2) * 1024 + dy / 2;
        for (int y1 = H / 2, y2 = y1 + 1; y1 >= 0 && y2 < H && p1 >= 0 && (p2 >> 10) < sh;
             --y1, ++y2, p1 -= dy, p2 += dy) {
            QRgb c1 = line[p1 >> 10];
            QRgb c2 = line[p2 >> 10];
            if (slide.blend < 256) {
                c1 = blendPixel(c1, bgcolor, slide.blend);
                c2 = blendPixel(c2, bgcolor, slide.blend);
            }
            reinterpret_cast<QRgb*>(buffer.scanLine(y1))[x] = c1;
            reinterpret_cast<QRgb*>(buffer.scanLine(y2))[x] = c2;
        }
    }
    if (left < 0)
        return QRect();
    return QRect(left, 0, right - left + 1, H);
}
