#include "recovery/gui/settings/ManuallyAddHeaderWdgt.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/engine/settings/FileTypeEdits.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/engine/settings/HeaderText.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

QStringList FileTypeGroupNames()
{
    return {QObject::tr("Application Files"), QObject::tr("Document"), QObject::tr("Video"), QObject::tr("Text"),
            QObject::tr("Audio"), QObject::tr("Photos"), QObject::tr("Archive"), QObject::tr("Miscellaneous")};
}

bool ConfirmExistingExtension(QWidget* parent)
{
    ExtendedMessageDlg dialog(2, parent);
    SetParagraphs(dialog.ui.textEdit,
                  {{QObject::tr("File extension already exists in the list."), 13, true},
                   {},
                   {QObject::tr("If file signature is different from the one that already exists in the list, "
                                "you can append the extension with new signature by clicking 'Add Header'.")}});
    dialog.ui.ProceedButton->setText(QObject::tr("Add Header"));
    dialog.ui.ProceedButton->show();
    dialog.ui.YesButton->hide();
    dialog.ui.NoButton->hide();
    dialog.ui.CancelButton->show();
    return AskQuestion(dialog) == QuestionAnswer::Proceed;
}

ManuallyAddHeaderWdgt::ManuallyAddHeaderWdgt(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    for (QLineEdit* edit : {ui.SoftwareNameLineEdit, ui.FileExtensionLineEdit, ui.MaxFileSizeLineEdit,
                            ui.HeaderLineEdit, ui.AtOffsetLineEdit})
        edit->setStyleSheet(QStringLiteral("QLineEdit{ border: 2px;border-radius: 5px;}"));
    ui.FileExtensionLineEdit->setMaxLength(10);
    ui.MaxFileSizeLineEdit->setValidator(new QIntValidator(this));
    ui.MaxFileSizeLineEdit->setMaxLength(7);
    ui.HeaderLineEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f ]+")), this));
    ui.HeaderLineEdit->setMaxLength(23);
    ui.AtOffsetLineEdit->setValidator(new QIntValidator(0, 511, this));
    setTabOrder(ui.SoftwareNameLineEdit, ui.FileExtensionLineEdit);
    setTabOrder(ui.FileExtensionLineEdit, ui.MaxFileSizeLineEdit);
    setTabOrder(ui.MaxFileSizeLineEdit, ui.HeaderLineEdit);
    setTabOrder(ui.HeaderLineEdit, ui.AtOffsetLineEdit);
    ui.GroupComboBox->addItems(FileTypeGroupNames());
    ui.SizeComboBox->addItems({tr("KB"), tr("MB")});
}

void ManuallyAddHeaderWdgt::ResetFields()
{
    for (QLineEdit* edit : {ui.SoftwareNameLineEdit, ui.FileExtensionLineEdit, ui.MaxFileSizeLineEdit,
                            ui.HeaderLineEdit, ui.AtOffsetLineEdit})
        edit->clear();
    ui.GroupComboBox->setCurrentIndex(0);
    ui.SizeComboBox->setCurrentIndex(0);
}

bool ManuallyAddHeaderWdgt::HasInvalidHeaderFormat() const
{
    return ::HasInvalidHeaderFormat(ui.HeaderLineEdit->text());
}

bool ManuallyAddHeaderWdgt::AddHeader()
{
    GlobalApp& app = App();
    const bool invalidHeader = HasInvalidHeaderFormat();
    const quint64 sizeKB = SizeTextToKB(ui.MaxFileSizeLineEdit->text(), ui.SizeComboBox->currentText() == tr("MB"));
    for (const QLineEdit* edit : {ui.SoftwareNameLineEdit, ui.FileExtensionLineEdit, ui.AtOffsetLineEdit,
                                  ui.MaxFileSizeLineEdit, ui.HeaderLineEdit}) {
        if (edit->text().isEmpty()) {
            app.ShowMessage(2, tr("Please fill all the entries"), 1);
            app.dwHeaderError = 4;
            return false;
        }
    }
    if (!IsAverageSizeInRange(sizeKB)) {
        app.ShowMessage(2, tr("Please enter file size between 1 KB and 2048 MB"), 1);
        app.dwHeaderError = 4;
        return false;
    }
    if (invalidHeader) {
        app.ShowMessage(2, tr("Invalid format of header.\nFollow instructions in left pane."), 2);
        app.dwHeaderError = 4;
        return false;
    }
    if (NextUserTypeId(app) < 0) {
        app.ShowMessage(2, tr("No more file types can be added: the list of user-defined types is full."), 2);
        app.dwHeaderError = 4;
        return false;
    }
    if (ExtensionExists(app, ui.FileExtensionLineEdit->text()) && !ConfirmExistingExtension(this)) {
        app.dwHeaderError = 2;
        return false;
    }
    const FileTypeRecord rec = MakeUserFileType(
        ui.SoftwareNameLineEdit->text(), ui.FileExtensionLineEdit->text(), ui.GroupComboBox->currentIndex() + 1,
        static_cast<quint32>(sizeKB), ui.AtOffsetLineEdit->text().toUInt(), ParseHeaderText(ui.HeaderLineEdit->text()));
    if (!AppendHeaderRecord(app, rec)) {
        app.ShowMessage(2, tr("The new file type could not be written to \"HeaderFile.cfg\"."), 2);
        app.dwHeaderError = 4;
        return false;
    }
    return true;
}

void ManuallyAddHeaderWdgt::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}
