/*
 * Builds the page for one imaging job, starts the job's thread and turns its signals into labels,
 * a gauge and a closing message. StartImaging fills the page and starts the thread; from then on
 * the window only reacts, until one of the four end slots calls ShowResult. After success or an
 * abort, ShowResult opens an ImageCreated window and keeps this one hidden as the link back. After
 * a full disk or a file error it goes back at once and deletes this window. The shared geometry
 * carries size and position between these windows, so it is saved before a window hides.
 */
#include "recovery/gui/image/CreatingImage.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/LinkOpener.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/app/PageLayout.h"
#include "recovery/gui/app/ProgramExit.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/image/ImageCreated.h"
#include "recovery/gui/results/ScanningGraph.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {

// The picture is stretched to whatever width the layout gives the label, so one small image serves
// as a full-width rule.
QLabel* Separator()
{
    auto* line = new QLabel;
    line->setPixmap(QPixmap(QStringLiteral(":/images/Preferences/img_Line.png")));
    line->setScaledContents(true);
    return line;
}

// The width is fixed so that filling in the name or the sector numbers later does not move the
// rest of the page. A text wider than 380 pixels is cut off instead of widening the column.
QLabel* FixedValue(int points)
{
    QLabel* label = Caption(QString(), points);
    label->setFixedWidth(380);
    return label;
}

} // namespace

CreatingImage::CreatingImage(QWidget* parent) : Frameless<QMainWindow>(parent, kMainWindowCaption)
{
    ui.setupUi(this);
    m_Chrome = SetUpChromedWindow(this);

    m_pStopButton = new QPushButton(tr("Stop"));
    m_pStopButton->setFixedSize(118, 45);
    m_pStopButton->setFont(QFont(QStringLiteral("Helvetica Neue"), 16));
    SetRoleColour(m_pStopButton, QPalette::ButtonText, kWhite);
    m_pStopButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Resources/img_Stop.png)}"
        "QPushButton:hover { border-image: url(:/images/Resources/img_Stop.png)}"
        "QPushButton:pressed { border-image: url(:/images/Resources/img_Stop.png);}"
        "QPushButton:disabled { border-image: url(:/images/Resources/img_Stop.png);}"));
    // There is nothing to stop until StartImaging has a path and enables the button.
    m_pStopButton->setEnabled(false);
    QGridLayout* stopRow = BareGrid();
    stopRow->setRowStretch(0, 1);
    stopRow->setColumnStretch(0, 1);
    stopRow->addWidget(m_pStopButton, 1, 1, Qt::AlignCenter);
    stopRow->setColumnMinimumWidth(2, 10);

    m_pHeadingLabel = Caption(tr("Creating Image"), 30);
    m_pHeadingLabel->setFixedHeight(40);
    m_pDescriptionLabel = Caption(
        tr("Creating exact replica of the selected hard drive or volume. After the process has been completed, this "
           "image will appear in the drive list. Running the scan on this image will increase the scanning speed "
           "and allow you to recover data even if the drive is not connected to the system."),
        13);
    m_pDescriptionLabel->setWordWrap(true);
    m_pDescriptionLabel->setFixedHeight(60);
    QGridLayout* heading = CentredRow(m_pHeadingLabel);
    QGridLayout* description = BareGrid();
    description->setColumnMinimumWidth(0, 50);
    description->addWidget(m_pDescriptionLabel, 0, 1);
    description->setColumnMinimumWidth(2, 50);

    // PageLabelGrid sets m_pPageLabel, which is null before this call, so the grid has to be made
    // before SetCentralFrame and the focus loop below use the label.
    QGridLayout* page = PageLabelGrid(m_pPageLabel, heading);
    page->addLayout(description, 3, 0);
    page->setRowMinimumHeight(4, 5);
    // The progress page places itself in row 5, so the rows set around it here must keep that
    // number free.
    CreateProgressPage(page);
    page->setRowStretch(6, 1);
    page->setRowMinimumHeight(7, 30);
    page->addLayout(stopRow, 8, 0);
    page->setRowMinimumHeight(9, 8);
    SetCentralFrame(this, m_Chrome.strip, m_pPageLabel);
    SetChromeNoFocus(m_Chrome);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pPageLabel, m_pHeadingLabel})
        w->setFocusPolicy(Qt::NoFocus);

    ConnectLabButton(m_Chrome.tools.lab, this);
    connect(m_Chrome.tools.help, &QPushButton::clicked, this, &CreatingImage::OpenHelp);
    connect(m_pStopButton, &QPushButton::clicked, this, &CreatingImage::OnStop);
    // All signals are connected before any job can start, so no early report is lost. With the
    // default connection type, Qt queues a signal emitted on another thread, and the slots run on
    // this window's thread, where widgets may be touched.
    QCreateImageThread* t = &m_CreateImageThread;
    connect(t, &QCreateImageThread::CreateImageDisplayLable, this, &CreatingImage::CreateImageDisplayLableForDisk);
    connect(t, &QCreateImageThread::MaximumCreateImageProgress, this, &CreatingImage::CreateImageMaxProgressForDisk);
    connect(t, &QCreateImageThread::CreateImageProgressValue, this, &CreatingImage::CreateImageProgValForDisk);
    connect(t, &QCreateImageThread::CreateImageSectorRead, this, &CreatingImage::CreateImageSectorReadForDisk);
    connect(t, &QCreateImageThread::OnCreateImageSuccess, this, &CreatingImage::OnCreateImageSuccessResult);
    connect(t, &QCreateImageThread::OnCreateImageAbort, this, &CreatingImage::OnCreateImageAbortResult);
    connect(t, &QCreateImageThread::DiskSpaceFullWarning, this, &CreatingImage::OnDiskSpaceFullResult);
    connect(t, &QCreateImageThread::OnCreateImageFileError, this, &CreatingImage::OnCreateImageFileErrorResult);
    connect(t, &QCreateImageThread::CreateBadImageProgressValue, this, &CreatingImage::OnBadSectorRead);
}

CreatingImage::~CreatingImage() = default;

// Builds the source block above and the progress block below, and puts both into row 5 of the
// given grid. The value labels start empty; StartImaging and the thread's signals fill them.
// ShowResult later hides the progress block as a whole, which is why it has a frame of its own.
void CreatingImage::CreateProgressPage(QGridLayout* page)
{
    m_pSourcePicture = new QLabel;
    m_pSourcePicture->setPixmap(QPixmap(QStringLiteral(":/images/DriveWindow/img_Drive.png")));
    m_pSourcePicture->setScaledContents(true);
    m_pSourcePicture->setFixedSize(110, 110);
    m_pSourceKindLabel = Caption(QString(), 13);
    m_pSourceNameLabel = FixedValue(13);
    m_pStartSectorCaption = Caption(tr("Start Sector"), 13);
    m_pStartSectorLabel = FixedValue(13);
    m_pEndSectorCaption = Caption(tr("End Sector"), 13);
    m_pEndSectorLabel = FixedValue(13);
    QGridLayout* labels = BareGrid();
    labels->setRowStretch(0, 1);
    labels->addWidget(m_pSourceKindLabel, 1, 0);
    labels->addWidget(m_pSourceNameLabel, 1, 2);
    labels->setRowMinimumHeight(2, 5);
    labels->addWidget(m_pStartSectorCaption, 3, 0);
    labels->addWidget(m_pStartSectorLabel, 3, 2);
    labels->setRowMinimumHeight(4, 5);
    labels->addWidget(m_pEndSectorCaption, 5, 0);
    labels->addWidget(m_pEndSectorLabel, 5, 2);
    labels->setRowStretch(6, 1);
    labels->setColumnMinimumWidth(1, 10);
    labels->setColumnMinimumWidth(3, 10);
    m_pSourceFrame = new QFrame;
    QGridLayout* source = BareGrid(m_pSourceFrame);
    source->setContentsMargins(50, 10, 50, 10);
    source->addWidget(m_pSourcePicture, 0, 0);
    source->addLayout(labels, 0, 1);
    source->setColumnStretch(2, 1);

    m_pGraphHolder = new QWidget;
    m_pGraphHolder->setFixedSize(210, 210);
    // A scan before may have left its own phase: the outline and dots are the imaging's green.
    App().dwPhase = 2;
    m_pGraph = new QCreateImageGraph(m_pGraphHolder);
    // The holder has no layout: the graph is given its whole place.
    m_pGraph->setGeometry(m_pGraphHolder->rect());
    m_pGraph->setStartAngle(-135);
    m_pGraph->setDecimalCount(0);
    const QColor green(35, 199, 104);
    // All three stops have the same colour, so the arc is one plain green along its whole length.
    m_pGraph->setGradientStops({{1.0, green}, {0.5, green}, {0.0, green}});
    // A provisional scale for the empty gauge; CreateImageMaxProgressForDisk replaces it with the
    // thread's own number of steps.
    m_pGraph->setMaximum(100);
    m_pGraph->setValue(0);
    m_pGraphCaption = Caption(tr("Creating Image"), 16);
    m_pGraphCaption->setAlignment(Qt::AlignCenter);
    m_pSavingAtLabel = Caption(QString(), 14);
    m_pSavingAtLabel->setWordWrap(true);
    m_pImagePathLabel = Caption(QString(), 12);
    m_pImagePathLabel->setWordWrap(true);
    m_pSectorReadLabel = Caption(QString(), 15);
    QGridLayout* texts = BareGrid();
    texts->addWidget(m_pSavingAtLabel, 0, 0);
    texts->addWidget(m_pImagePathLabel, 1, 0);
    texts->setRowMinimumHeight(2, 20);
    texts->addWidget(m_pSectorReadLabel, 3, 0);
    texts->setRowMinimumHeight(4, 20);
    QGridLayout* graph = BareGrid();
    graph->addWidget(m_pGraphHolder, 0, 0);
    graph->addWidget(m_pGraphCaption, 1, 0);
    m_pProgressFrame = new QFrame;
    QGridLayout* progress = BareGrid(m_pProgressFrame);
    progress->setContentsMargins(50, 10, 50, 10);
    progress->setRowStretch(0, 1);
    progress->addLayout(graph, 1, 0);
    progress->setColumnMinimumWidth(1, 20);
    progress->addLayout(texts, 1, 2, Qt::AlignVCenter);
    progress->setRowStretch(2, 1);

    QGridLayout* stack = BareGrid();
    stack->addWidget(Separator(), 0, 0);
    stack->addWidget(m_pSourceFrame, 1, 0);
    stack->addWidget(Separator(), 2, 0);
    stack->setRowStretch(3, 1);
    stack->addWidget(m_pProgressFrame, 4, 0);
    stack->setRowStretch(5, 1);
    page->addLayout(stack, 5, 0);
}

// With an empty path the call only records the path and the source: no thread starts, Stop stays
// disabled and the history is left alone. The sector texts go to the thread unchanged.
void CreatingImage::StartImaging(const QString& path, const QString& first, const QString& end,
                                 const StoredDrive* source)
{
    m_strImagePath = path;
    if (!source)
        source = App().m_pCurrentDrive;
    // The record is copied because the entry in the drive list may change or go while the job
    // runs. The labels and the thread both work from this copy, so it must not be reassigned
    // during a job. Without any source the copy is blank and the thread is given a null pointer
    // instead.
    m_Source = source ? *source : StoredDrive{};
    if (path.isEmpty())
        return;
    m_pSavingAtLabel->setText(tr("Creating and saving image at: "));
    m_pImagePathLabel->setText(path);
    ShowChromeBusy(m_Chrome, true);
    m_pStopButton->setEnabled(true);
    // The range has to be in place before the thread starts on it.
    m_CreateImageThread.SetImagePaths(first, end);
    m_CreateImageThread.StartThread(path, source ? &m_Source : nullptr);
    AddImageToHistory(path);
}

// Slots fill in order until there are ten, then the oldest is overwritten. With ImagingCount 12
// and size 10 the path goes to index 12 % 10 = 2, where the third image was. ImagingCount keeps
// growing and is what tells which slot is next.
void CreatingImage::AddImageToHistory(const QString& path)
{
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    const int count = store.value(QStringLiteral("ImagingCount")).toInt();
    // Read before beginWriteArray, which removes the stored size when it is called without one.
    const int size = store.value(QStringLiteral("Imaging/size")).toInt();
    store.beginWriteArray(QStringLiteral("Imaging"));
    if (size >= kHistorySize) {
        store.setArrayIndex(count % kHistorySize);
        store.setValue(QStringLiteral("Imaging"), path);
        // endArray stores the highest index used plus one as the size. After writing index 2 alone
        // that would be 3, and the next call would take the ring for a half-filled one.
        store.setArrayIndex(kHistorySize - 1);   // keeps the size at ten
    } else {
        store.setArrayIndex(size);
        store.setValue(QStringLiteral("Imaging"), path);
    }
    store.endArray();
    // Written after endArray; inside the array the key would land under the current array entry.
    store.setValue(QStringLiteral("ImagingCount"), count + 1);
}

// --- what the thread reports ------------------------------------------------------------

void CreatingImage::CreateImageDisplayLableForDisk(const QString& name, quint64 first, quint64 end, quint32)
{
    // The kind comes from the copied record, while name and range come from the signal. A record
    // with a parent is shown as a local disk whatever its kind. One without a parent needs kind 1,
    // and then bExternal 0 gives a physical disk and 1 a removable one; every other combination
    // leaves the text empty.
    const StoredDrive* s = &m_Source;
    QString kind;
    if (s && s->dwParentId != 0)
        kind = tr("Local Disk");
    else if (s && s->dwKind == 1)
        kind = s->bExternal == 0 ? tr("Physical Disk") : s->bExternal == 1 ? tr("Removable Disk") : QString();
    m_pSourceKindLabel->setText(kind);
    m_pSourceNameLabel->setText(QStringLiteral(" : ") + name);
    m_pStartSectorLabel->setText(QStringLiteral(" : ") + QString::number(first));
    m_pEndSectorLabel->setText(QStringLiteral(" : ") + QString::number(end));
}

void CreatingImage::CreateImageMaxProgressForDisk()
{
    // The gauge changes from its provisional 100 to kProgressSteps, the unit in which
    // CreateImageProgValForDisk passes its values on. The value is reset so that the new scale
    // starts empty.
    m_pGraph->setMaximum(double(QCreateImageThread::kProgressSteps));
    m_pGraph->setValue(0);
}

void CreatingImage::CreateImageProgValForDisk(quint64 value)
{
    m_pGraph->setValue(double(value));
}

void CreatingImage::CreateImageSectorReadForDisk(const QString& reading, const QString&)
{
    m_pSectorReadLabel->setText(reading);
}

void CreatingImage::OnBadSectorRead()
{
    // Adds one for each signal received. Nothing resets the count, as a window serves a single
    // job; ShowResult reads it for the closing message.
    ++m_nBadSectors;
}

void CreatingImage::OnCreateImageSuccessResult()
{
    ShowResult({tr("Image Created Successfully.")}, true);
}

void CreatingImage::OnCreateImageAbortResult()
{
    // A stopped image is opened just like a complete one, so the user can work with the part
    // already copied.
    ShowResult({tr("Image Aborted.")}, true);
}

void CreatingImage::OnDiskSpaceFullResult()
{
    ShowResult({tr("Image not completed: the destination is full or could not be written."),
                tr("The image file holds only the sectors copied before the write failed.")},
               false);
}

void CreatingImage::OnCreateImageFileErrorResult(const QString& reason)
{
    ShowResult({tr("Image not created."), reason}, false);
}

void CreatingImage::OpenImageCreated()
{
    hide();
    // The image window has no parent, so it does not hide together with this one and is not
    // deleted as its child. FillImageTree needs the record that OpenImageFile puts into the drive
    // list, so it must come later; if the file is refused, the tree stays empty.
    auto* created = new ImageCreated(nullptr);
    created->StartWithDeepScanOff();
    created->OpenImageFile(m_strImagePath);
    RestoreSharedGeometry(created);
    created->show();
    created->FillImageTree();
    // Back in the image window arrives at OnThisPage, which passes it on to whoever listens to
    // this window's OnGoBack. This window must therefore outlive the image window although it is
    // hidden.
    connect(created, &ImageCreated::OnGoBack, this, &CreatingImage::OnThisPage);
    // This job's window carries the way back; it goes when the image window goes.
    connect(created, &QObject::destroyed, this, &QObject::deleteLater);
}

// Each end slot comes through here. The order matters: geometry is saved first, then the image
// window opens with it, and only then does the message appear on top.
void CreatingImage::ShowResult(const QList<QString>& lines, bool openImage)
{
    // The geometry written next is that of a shown window, in the state the
    // user left it before minimising it; the image window opens in it too.
    if (isMinimized()) {
        if (m_bMaximized)
            showMaximized();
        else
            showNormal();
    }
    SaveSharedGeometry(this, false);
    m_pProgressFrame->hide();
    m_pStopButton->hide();
    if (openImage)
        OpenImageCreated();

    ImageCreatedMessageDlg message(nullptr);
    // The two empty paragraphs push the text down from the top of the message.
    QList<Paragraph> paragraphs = {{}, {}};
    for (const QString& line : lines)
        paragraphs.append({line, 13});
    // Sectors that could not be read are part of how the job ended.
    if (m_nBadSectors > 0)
        paragraphs.append({tr("%n unreadable sector(s) were written as zeros.", nullptr, int(m_nBadSectors)), 13});
    SetParagraphs(message.ui.textEdit, paragraphs);
    RunModal(message);
    // This window stays alive but hidden; the destroyed signal connected in OpenImageCreated
    // removes it later.
    if (openImage)
        return;
    // Nothing to open: the user goes back to the create-image window, and this job's window is done.
    OnBack();
    // Deferred, because this still runs inside a slot of the window being deleted.
    deleteLater();
}

// --- user actions -----------------------------------------------------------------

void CreatingImage::OnStop()
{
    ExtendedMessageDlg question(1, this);
    SetParagraphs(question.ui.textEdit,
                  {{},
                   {tr("Imaging process cannot be resumed from the current stage."), 13, true},
                   {},
                   {tr("Do you wish to abort the imaging process?")}});
    question.ui.ProceedButton->hide();
    question.ui.CancelButton->hide();
    // Yes only raises the shared flag; nothing here waits for the thread. The page stays as it is
    // until the thread reports its end, normally through OnCreateImageAbortResult.
    if (AskQuestion(question) == QuestionAnswer::Yes)
        App().bStopFlag = 1;
}

void CreatingImage::OnBack()
{
    // Saved while the window is still visible, so the next one opens with the size the user sees
    // now.
    SaveSharedGeometry(this, false);
    hide();
    emit OnGoBack();
}

void CreatingImage::OnThisPage()
{
    // The user comes from the image window, which has just saved its geometry. This window takes
    // that over instead of saving its own older one, stays hidden and hands the step back on.
    RestoreSharedGeometry(this);
    hide();
    emit OnGoBack();
}

void CreatingImage::OpenHelp()
{
    OpenLink(HelpPageUrl(QStringLiteral("Create_Image.htm")));
}

void CreatingImage::resizeEvent(QResizeEvent*)
{
    // Sizes set while the window is being built or is hidden are not the user's and must not
    // overwrite the shared geometry.
    if (!isVisible())
        return;
    SaveSharedGeometry(this, true);
    // Minimising leaves the last maximised state untouched, as ShowResult needs it to bring the
    // window back in the right form.
    if (!isMinimized())
        m_bMaximized = isMaximized();
}

void CreatingImage::changeEvent(QEvent* event)
{
    // Maximising a window whose size the screen already gives sends no resize.
    if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized())
        m_bMaximized = isMaximized();
    Frameless<QMainWindow>::changeEvent(event);
}

void CreatingImage::closeEvent(QCloseEvent* event)
{
    // The window cannot be closed while the thread runs, since it owns the thread and the record
    // being imaged. The user has to stop the job first.
    if (App().bBusy || m_CreateImageThread.isRunning()) {
        event->ignore();
        return;
    }
    // Closing this window means leaving the program, not just the page, so it asks and then ends
    // the event loop.
    if (ConfirmProgramClose(event, this, false))
        QCoreApplication::exit(0);
}
