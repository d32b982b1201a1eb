#pragma once
#include "ui/FramelessWindow.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/image/QCreateImageThread.h"
#include "ui_CreatingImageWin.h"

#include <QMainWindow>

class QCreateImageGraph;
class QFrame;
class QGridLayout;

// Shows one imaging job from start to end: source, range, destination, the
// circular gauge and the sector being read. A new window is made per job; it
// owns the job's thread and tells the user how the job ended.
class CreatingImage : public Frameless<QMainWindow>
{
    Q_OBJECT

public:
    static constexpr int kHistorySize = 10;

    explicit CreatingImage(QWidget* parent = nullptr);
    ~CreatingImage() override;

    // Starts the job; the two sectors as decimal text.
    // `source`: the record to image, App().m_pCurrentDrive when none is given.
    void StartImaging(const QString& path, const QString& first, const QString& end,
                      const StoredDrive* source = nullptr);
    // Adds the image path to the ring of the last ten images ("Imaging").
    static void AddImageToHistory(const QString& path);

    QCreateImageGraph* Graph() const { return m_pGraph; }
    QPushButton* StopButton() const { return m_pStopButton; }
    QLabel* SectorReadLabel() const { return m_pSectorReadLabel; }
    QLabel* SourceKindLabel() const { return m_pSourceKindLabel; }
    QCreateImageThread& Thread() { return m_CreateImageThread; }
    quint64 BadSectors() const { return m_nBadSectors; }

signals:
    void OnGoBack();

public slots:
    void OpenHelp();
    void OnStop();
    void OnBack();
    void OnThisPage();
    void CreateImageDisplayLableForDisk(const QString& name, quint64 first, quint64 end, quint32 stepMiB);
    void CreateImageMaxProgressForDisk();
    void CreateImageProgValForDisk(quint64 value);
    void CreateImageSectorReadForDisk(const QString& reading, const QString& processed);
    void OnCreateImageSuccessResult();
    void OnCreateImageAbortResult();
    void OnDiskSpaceFullResult();
    void OnCreateImageFileErrorResult(const QString& reason);
    void OnBadSectorRead();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateProgressPage(QGridLayout* page);
    // Ends the job's display and tells the user; the way back leads to the
    // create-image window.
    // openImage: the image is complete or stopped, and its volumes window opens first.
    void ShowResult(const QList<QString>& lines, bool openImage);
    void OpenImageCreated();

    Ui_CreatingImageWin ui;
    QString m_strImagePath;
    WindowChrome m_Chrome;
    QLabel* m_pPageLabel = nullptr;
    QLabel* m_pHeadingLabel = nullptr;
    QLabel* m_pDescriptionLabel = nullptr;
    QFrame* m_pSourceFrame = nullptr;
    QLabel* m_pSourcePicture = nullptr;
    QLabel* m_pSourceKindLabel = nullptr;
    QLabel* m_pSourceNameLabel = nullptr;
    QLabel* m_pStartSectorCaption = nullptr;
    QLabel* m_pStartSectorLabel = nullptr;
    QLabel* m_pEndSectorCaption = nullptr;
    QLabel* m_pEndSectorLabel = nullptr;
    QFrame* m_pProgressFrame = nullptr;
    QWidget* m_pGraphHolder = nullptr;
    QLabel* m_pGraphCaption = nullptr;
    QLabel* m_pSavingAtLabel = nullptr;
    QLabel* m_pImagePathLabel = nullptr;
    QLabel* m_pSectorReadLabel = nullptr;
    QPushButton* m_pStopButton = nullptr;
    QCreateImageGraph* m_pGraph = nullptr;
    quint64 m_nBadSectors = 0;
    bool m_bMaximized = false;   // at the last resize or state change while shown
    QCreateImageThread m_CreateImageThread;
    StoredDrive m_Source{};   // what is imaged, as it was when the job started
};
