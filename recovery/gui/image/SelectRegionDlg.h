#pragma once
#include "ui/FramelessWindow.h"
#include "ui_SelectRegionDialog.h"

#include <QDialog>
#include <QList>

class SpanSlider;

// Narrows the chosen source to a range of sectors: two spin boxes and a span
// slider over a 0..100 ruler that follow each other. Sources beyond 1 TB are
// shown in units of 8 sectors. The range lives in GlobalApp; closing the dialog
// in any way applies it.
class SelectRegionDlg : public Frameless<QDialog>, public Ui::SelectRegionDialog
{
    Q_OBJECT

public:
    static constexpr quint64 kScaleThreshold = 1953525168;   // sectors of a 1 TB disk

    explicit SelectRegionDlg(QWidget* parent = nullptr);

    void CreateSpanSlider();
    // Loads the source's whole range (GlobalApp) into the dialog and the range to image.
    void SetRegionRange();
    // Stores the range to image; an invalid entry becomes the whole source after a message.
    bool ApplyRange();

    SpanSlider* Slider() const { return m_pSpanSlider; }

public slots:
    void OnSetRange();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateRuler();
    void StoreImageRange(quint64 first, quint64 end);

    SpanSlider* m_pSpanSlider = nullptr;
    QList<QWidget*> m_Ruler;
};
