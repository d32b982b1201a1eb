#pragma once
#include "ui_PreviewDlg.h"

#include <QDialog>
#include <QPoint>

class QPushButton;

// The results window's preview of one extracted file: a frameless, rounded,
// dark dialog that shows a picture, a text or the no-preview picture.
class QPreviewWindow : public QDialog, public Ui_PreviewDlg
{
    Q_OBJECT

public:
    explicit QPreviewWindow(QWidget* parent = nullptr);

    QPushButton* CloseButton() const { return m_pCloseButton; }

public slots:
    void ClearLabel();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPoint m_dragOffset;
    QPushButton* m_pCloseButton = nullptr;
};
