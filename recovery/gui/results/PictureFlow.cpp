#include "recovery/gui/results/PictureFlow.h"

#include "recovery/gui/results/PictureFlowRenderer.h"
#include "recovery/gui/results/PictureFlowState.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace {
// Pictures are made for slides this many places either side of the centre.
constexpr int kNearCentre = 6;
constexpr int kFirstPictures = 7;
} // namespace

class CoverFlowParts
{
public:
    CoverFlowState state;
    CoverFlowAnimation animation{&state};
    PictureFlowSoftwareRenderer renderer;
    QTimer triggerTimer;
    PictureFlow::PictureSource source;
};

PictureFlow::PictureFlow(QWidget* parent) : QWidget(parent), d(new CoverFlowParts)
{
    d->triggerTimer.setSingleShot(true);
    d->triggerTimer.setInterval(0);
    d->renderer.state = &d->state;
    d->renderer.widget = this;
    d->renderer.resetBuffer();
    connect(&d->animation.animateTimer, &QTimer::timeout, this, &PictureFlow::updateAnimation);
    connect(&d->triggerTimer, &QTimer::timeout, this, &PictureFlow::render);
    setAttribute(Qt::WA_StaticContents, true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

PictureFlow::~PictureFlow()
{
    delete d;
}

void PictureFlow::SetPictureSource(PictureSource source)
{
    d->source = std::move(source);
}

QColor PictureFlow::backgroundColor() const
{
    return QColor(d->state.backgroundColor);
}

void PictureFlow::setBackgroundColor(const QColor& c)
{
    d->state.backgroundColor = c.rgb();
    triggerRender();
}

QSize PictureFlow::slideSize() const
{
    return QSize(d->state.slideWidth, d->state.slideHeight);
}

void PictureFlow::setSlideSize(QSize size)
{
    d->state.slideWidth = size.width();
    d->state.slideHeight = size.height();
    d->state.computeGeometry();
    // Slides at rest take the new offsets at once; a move takes them as it goes.
    if (d->animation.step == 0)
        d->state.placeSlides();
    triggerRender();
}

int PictureFlow::slideCount() const
{
    return d->state.slideCount();
}

int PictureFlow::centerIndex() const
{
    return int(d->state.centerIndex);
}

ulong PictureFlow::slideId(int n) const
{
    return n >= 0 && n < d->state.fileIds.size() && n < slideCount() ? d->state.fileIds.at(n) : 0;
}

uint PictureFlow::slideType(int n) const
{
    return n >= 0 && n < d->state.types.size() && n < slideCount() ? d->state.types.at(n) : 0;
}

QString PictureFlow::slideName(int n) const
{
    return n >= 0 && n < d->state.names.size() && n < slideCount() ? d->state.names.at(n) : QString();
}

bool PictureFlow::PictureMade(int n) const
{
    return d->state.HasSlide(n) && n < d->state.pictureMade.size() && d->state.pictureMade.at(n) != 0;
}

QImage PictureFlow::slide(int n) const
{
    const QImage* picture = d->state.HasSlide(n) ? d->state.slideImages.at(n) : nullptr;
    return picture ? *picture : QImage();
}

int PictureFlow::AnimationStep() const
{
    return d->animation.step;
}

int PictureFlow::AnimationTarget() const
{
    return d->animation.target;
}

QImage PictureFlow::Picture(int n) const
{
    return d->source ? d->source(slideId(n), slideType(n)) : QImage();
}

void PictureFlow::addSlide(const QImage&, ulong fileId, const QString& name, uint type)
{
    CoverFlowState& s = d->state;
    const int n = s.slideCount();
    s.slideImages.resize(n + 1);
    s.fileIds.resize(n + 1);
    s.types.resize(n + 1);
    s.names.resize(n + 1);
    s.pictureMade.resize(n + 1);
    s.slideImages[n] = nullptr;
    s.fileIds[n] = fileId;
    s.types[n] = type;
    s.names[n] = name;
    s.pictureMade[n] = 0;
    if (n < kFirstPictures) {
        s.slideImages[n] = new QImage(Picture(n));
        s.pictureMade[n] = 1;
    }
    triggerRender();
}

void PictureFlow::addSlide(const QPixmap& pixmap, ulong fileId, const QString& name, uint type)
{
    addSlide(pixmap.toImage(), fileId, name, type);
}

void PictureFlow::setSlide(int index, const QImage& image)
{
    if (!d->state.HasSlide(index))
        return;
    QImage*& picture = d->state.slideImages[index];
    delete picture;
    picture = image.isNull() ? nullptr : new QImage(image);
    triggerRender();
}

void PictureFlow::setSlide(int index, const QPixmap& pixmap)
{
    setSlide(index, pixmap.toImage());
}

void PictureFlow::setCenterIndex(int index)
{
    CoverFlowState& s = d->state;
    index = s.slideCount() > 0 ? qBound(0, index, s.slideCount() - 1) : 0;
    s.centerIndex = index;
    s.placeSlides();
    d->animation.stop(index);
    triggerRender();
}

void PictureFlow::clear()
{
    CoverFlowState& s = d->state;
    qDeleteAll(s.slideImages);
    s.slideImages.clear();
    s.fileIds.clear();
    // A move under way would carry the centre past the slides that are left.
    s.centerIndex = 0;
    d->animation.stop(0);
    s.placeSlides();
    triggerRender();
}

void PictureFlow::MakePicture(int n, bool genericWhenNull)
{
    CoverFlowState& s = d->state;
    if (!s.HasSlide(n) || s.pictureMade.value(n) != 0)
        return;
    QImage picture = Picture(n);
    if (picture.isNull() && genericWhenNull)
        picture = QImage(QStringLiteral(":/images/Resources/img_ThumbFile.png"));
    delete s.slideImages[n];
    s.slideImages[n] = new QImage(picture);
    s.pictureMade[n] = 1;
}

void PictureFlow::showSlide(int index)
{
    CoverFlowState& s = d->state;
    if (s.slideCount() == 0)
        return;
    index = qBound(0, index, s.slideCount() - 1);
    for (int n = qMax(index - kNearCentre, 0); n < qMin(index + kNearCentre, s.slideCount()); ++n)
        MakePicture(n, false);
    if (index != s.centerSlide.slideIndex)
        d->animation.start(index);
}

void PictureFlow::showNext()
{
    CoverFlowState& s = d->state;
    const int c = int(s.centerIndex);
    MakePicture(c + kNearCentre, true);
    MakePicture(c + kNearCentre + 1, true);
    CoverFlowAnimation& a = d->animation;
    if (a.step < 0)
        a.target = c;
    else if (a.step == 0) {
        if (c < s.slideCount() - 1)
            a.start(c + 1);
    } else
        a.target = qMax(qMin(c + 2, s.slideCount() - 1), 0);
}

void PictureFlow::showPrevious()
{
    CoverFlowState& s = d->state;
    const int c = int(s.centerIndex);
    MakePicture(c - kNearCentre, true);
    MakePicture(c - kNearCentre - 1, true);
    CoverFlowAnimation& a = d->animation;
    if (a.step > 0)
        a.target = c;
    else if (a.step == 0) {
        if (c > 0 && s.slideCount() > 0)
            a.start(c - 1);
    } else
        a.target = qMax(c - 2, 0);
}

void PictureFlow::render()
{
    d->renderer.dirty = true;
    update();
}

void PictureFlow::triggerRender()
{
    d->triggerTimer.start();
}

void PictureFlow::updateAnimation()
{
    const qint64 old = d->state.centerIndex;
    d->animation.advance();
    triggerRender();
    if (d->state.centerIndex != old)
        emit centerIndexChanged(int(d->state.centerIndex));
}

void PictureFlow::ReportCentre()
{
    // An empty flow has no slide to report.
    const int c = int(d->state.centerIndex);
    if (d->state.HasSlide(c))
        emit showSlide(slideId(c), slideType(c));
}

void PictureFlow::KeyPressSlot(QKeyEvent* event)
{
    keyPressEvent(event);
}

void PictureFlow::keyPressEvent(QKeyEvent* event)
{
    const bool jump = event->modifiers() == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (jump)
            showSlide(centerIndex() - 10);
        else
            showPrevious();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Ctrl with these keeps the flow where it is.
        if (!jump)
            showNext();
        break;
    default:
        event->ignore();
        return;
    }
    ReportCentre();
    event->accept();
}

void PictureFlow::mousePressEvent(QMouseEvent* event)
{
    if (int(event->position().x()) > width() / 2)
        showNext();
    else
        showPrevious();
    ReportCentre();
}

void PictureFlow::paintEvent(QPaintEvent*)
{
    d->renderer.paintFlow();
}

void PictureFlow::resizeEvent(QResizeEvent* event)
{
    triggerRender();
    QWidget::resizeEvent(event);
}
