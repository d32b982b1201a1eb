#pragma once
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QWidget>

#include <functional>

class CoverFlowParts;
class QKeyEvent;

// The cover flow of the results window: one slide per listed entry, the centre
// one facing the viewer, up to six each side turned away, with reflections.
// Pictures are asked of the picture source, only for slides near the centre.
class PictureFlow : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QSize slideSize READ slideSize WRITE setSlideSize)
    Q_PROPERTY(int slideCount READ slideCount)
    Q_PROPERTY(int centerIndex READ centerIndex WRITE setCenterIndex)

public:
    // Gives the picture of a slide from its file id and type; must not block.
    using PictureSource = std::function<QImage(ulong fileId, uint type)>;

    explicit PictureFlow(QWidget* parent = nullptr);
    ~PictureFlow() override;

    void SetPictureSource(PictureSource source);

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& c);
    QSize slideSize() const;
    void setSlideSize(QSize size);
    int slideCount() const;
    int centerIndex() const;
    // For n outside the slides: id 0, type 0, empty name.
    ulong slideId(int n) const;
    uint slideType(int n) const;
    QString slideName(int n) const;
    // Whether slide n's picture was made yet, and that picture (null if none).
    bool PictureMade(int n) const;
    QImage slide(int n) const;
    // The move under way: -1 left, +1 right, 0 at rest; and where it goes.
    int AnimationStep() const;
    int AnimationTarget() const;

signals:
    void centerIndexChanged(int index);
    // File id and type of the centre slide, after each handled key or click.
    void showSlide(ulong fileId, uint type);

public slots:
    void KeyPressSlot(QKeyEvent* event);
    void addSlide(const QImage& image, ulong fileId, const QString& name, uint type);
    void addSlide(const QPixmap& pixmap, ulong fileId, const QString& name, uint type);
    void setSlide(int index, const QImage& image);
    void setSlide(int index, const QPixmap& pixmap);
    void setCenterIndex(int index);
    void clear();
    void showPrevious();
    void showNext();
    void showSlide(int index);
    void render();
    void triggerRender();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void updateAnimation();

private:
    QImage Picture(int n) const;
    // Makes slide n's picture when it has none yet; a null one becomes the
    // generic file picture when asked.
    void MakePicture(int n, bool genericWhenNull);
    void ReportCentre();

    CoverFlowParts* d;
};

// The cover flow the results window uses.
class Browser : public PictureFlow
{
    Q_OBJECT

public:
    using PictureFlow::PictureFlow;
};
