#include "recovery/gui/settings/AddHeaderAdvancedWdgt.h"

#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/settings/FileTypeEdits.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/gui/settings/ManuallyAddHeaderWdgt.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QIntValidator>

namespace {

QString ButtonPictureStyle()
{
    return QStringLiteral("QPushButton{border-image: url(:/images/Preferences/img_MediumSmall.png)}"
                          "QPushButton:hover{border-image: url(:/images/Preferences/img_MediumSmall.png)}"
                          "QPushButton:pressed{border-image: url(:/images/Preferences/img_MediumSmall.png)}");
}

} // namespace

AddHeaderAdvancedWdgt::AddHeaderAdvancedWdgt(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    const QFont font(QStringLiteral("Helvetica Neue"), 12);
    ui.GroupComboBox->setFont(font);
    ui.comboBox->setFont(font);
    ui.GroupComboBox->addItems(FileTypeGroupNames());
    ui.comboBox->addItems({tr("KB"), tr("MB")});
    ui.comboBox->setCurrentIndex(1);
    ui.lineEdit->setFont(font);
    ui.lineEdit->setText(QStringLiteral("5"));
    ui.lineEdit->setValidator(new QIntValidator(this));
    ui.lineEdit->setMaxLength(7);
    ui.lineEdit->setStyleSheet(QStringLiteral("QLineEdit{ border: 2px;border-radius: 5px;}"));
    ui.AddButton->setStyleSheet(ButtonPictureStyle());
    ui.ResetButton->setStyleSheet(ButtonPictureStyle());
    QPalette list = ui.listWidget->palette();
    list.setColor(QPalette::Base, QColor(255, 255, 255, 204));
    list.setColor(QPalette::Window, QColor(255, 255, 255, 204));
    ui.listWidget->setPalette(list);
    ui.listWidget->setStyleSheet(App().strScrollBarStyle);
    ui.listWidget->clear();
    connect(ui.ResetButton, &QPushButton::clicked, this, &AddHeaderAdvancedWdgt::OnReset);
    connect(ui.AddButton, &QPushButton::clicked, this, &AddHeaderAdvancedWdgt::OnAdd);
    connect(this, &AddHeaderAdvancedWdgt::AddItemInListWidget, this, &AddHeaderAdvancedWdgt::EnterItemInListWidget);
}

void AddHeaderAdvancedWdgt::OnReset()
{
    ui.GroupComboBox->setCurrentIndex(0);
    ui.comboBox->setCurrentIndex(1);
    ui.lineEdit->setText(QStringLiteral("5"));
    m_samples.clear();
    ui.listWidget->clear();
    ui.listWidget->update();
}

void AddHeaderAdvancedWdgt::OnAdd()
{
    QFileDialog chooser(this, tr("Select one or more files to open"), QStringLiteral("/home"));
    chooser.setFileMode(QFileDialog::ExistingFiles);
    if (RunModal(chooser) != QDialog::Accepted)
        return;
    AddSamples(chooser.selectedFiles());
}

void AddHeaderAdvancedWdgt::AddSamples(const QStringList& selected)
{
    if (selected.isEmpty())
        return;
    SampleReport report;
    for (const QString& path : FilterNewSamples(selected, &m_samples, &report))
        emit AddItemInListWidget(path);
    GlobalApp& app = App();
    if (report.extensionMismatch)
        app.ShowMessage(2, tr("Some files can't be processed because of file extension mismatch."), 1);
    if (report.alreadyListed)
        app.ShowMessage(2, tr("Some files can't be processed because they already exist in the list."), 1);
    if (report.tooSmall)
        app.ShowMessage(2, tr("Some files can't be processed because their size is less than 256 bytes."), 1);
    if (report.bundle)
        app.ShowMessage(2, tr("The item you are trying to add is a bundle (folder that seems like a file) and can't be added"), 1);
}

void AddHeaderAdvancedWdgt::EnterItemInListWidget(const QString& path)
{
    auto* item = new QListWidgetItem(QFileInfo(path).fileName());
    ui.listWidget->setFont(QFont(QStringLiteral("Helvetica Neue"), 12, QFont::Normal));
    ui.listWidget->insertItem(0, item);
    ui.listWidget->setResizeMode(QListView::Adjust);
}

bool AddHeaderAdvancedWdgt::LearnHeader()
{
    GlobalApp& app = App();
    CommonHeader header;
    int readable = 0;
    const LearnResult result = LearnSignature(m_samples, &header, &readable);
    if (result == LearnResult::TooFewSamples) {
        app.ShowMediumMessage(2, QString::number(kMinLearningSamples - readable) + QLatin1Char(' ') +
                                     tr("more sample files required."),
                              tr("You need to provide at least 10 sample files to add a new file header."));
        return false;
    }
    if (result == LearnResult::NoSignature) {
        app.ShowMessage(2, tr("No Signature Found"), 1);
        OnReset();
        return false;
    }
    return AddHeader(QFileInfo(m_samples.first()).suffix(), header);
}

bool AddHeaderAdvancedWdgt::AddHeader(const QString& extension, const CommonHeader& header)
{
    GlobalApp& app = App();
    const quint64 sizeKB = SizeTextToKB(ui.lineEdit->text(), ui.comboBox->currentText() == tr("MB"));
    if (sizeKB == 0) {
        app.dwHeaderError = 1;
        return false;
    }
    if (!IsAverageSizeInRange(sizeKB)) {
        app.dwHeaderError = 3;
        return false;
    }
    if (extension.isEmpty())
        return false;
    if (NextUserTypeId(app) < 0) {
        app.ShowMessage(2, tr("No more file types can be added: the list of user-defined types is full."), 2);
        app.dwHeaderError = 4;
        return false;
    }
    if (ExtensionExists(app, extension) && !ConfirmExistingExtension(this)) {
        app.dwHeaderError = 2;
        return false;
    }
    const FileTypeRecord rec = MakeUserFileType(extension + tr(" Files"), extension,
                                                ui.GroupComboBox->currentIndex() + 1, static_cast<quint32>(sizeKB),
                                                static_cast<quint32>(header.offset), header.bytes);
    if (!AppendHeaderRecord(app, rec)) {
        app.ShowMessage(2, tr("The new file type could not be written to \"HeaderFile.cfg\"."), 2);
        app.dwHeaderError = 4;
        return false;
    }
    return true;
}
