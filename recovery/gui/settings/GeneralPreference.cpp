#include "recovery/gui/settings/GeneralPreference.h"

#include "ui/DialogStyle.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/SmallDiskSizes.h"

#include <QSettings>

namespace {

QSettings InfoStore()
{
    return QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
}

const QString kHideSmallDisk = QStringLiteral("HideSmallDisk");
const QString kSmallDiskSize = QStringLiteral("SmallDiskSize");
const QString kShowThumbPreview = QStringLiteral("ShowThumbPreview");
const QString kCovertThumbPreview = QStringLiteral("CovertThumbPreview");
const QString kShowPreviewDuringScanning = QStringLiteral("ShowPreviewDuringScanning");
const QString kFullDonotAskAgain = QStringLiteral("FullDonotAskAgain");

// A stored flag shown in a box; a missing key is written with its default.
void LoadFlag(QSettings& store, const QString& key, bool fallback, bool inverted, QCheckBox* box)
{
    if (!store.contains(key))
        store.setValue(key, fallback ? QStringLiteral("true") : QStringLiteral("false"));
    box->setChecked(store.value(key).toBool() != inverted);
}

} // namespace

GeneralPreference::GeneralPreference(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    connect(HidePartitionCheckBox, &QCheckBox::stateChanged, this, &GeneralPreference::OnHidePartitionsChange);
    InitSettings();
}

void GeneralPreference::InitSettings()
{
    App().dwSmallDiskThreshold = 0;
    for (const SmallDiskSize& size : kSmallDiskSizes)
        PartitionHideComboBox->addItem(tr(size.text));
    QSettings store = InfoStore();
    if (!store.contains(kHideSmallDisk)) {
        store.setValue(kHideSmallDisk, QStringLiteral("true"));
        HidePartitionCheckBox->setChecked(true);
        PartitionHideComboBox->setCurrentIndex(2);
        PartitionHideComboBox->setEnabled(true);
        store.setValue(kSmallDiskSize, QString::fromLatin1(kSmallDiskSizes[2].text));
    }
    for (QCheckBox* box : {ThumbPreviewCheckBox, ThumbConvertCheckBox, ScannningPreviewCheckBox,
                           FullVersionCheckBox, HidePartitionCheckBox})
        box->setStyleSheet(CheckBoxStyle());
}

void GeneralPreference::LoadSettings()
{
    GlobalApp& app = App();
    app.dwSmallDiskThreshold = 0;
    QSettings store = InfoStore();
    if (store.value(kHideSmallDisk).toBool()) {
        HidePartitionCheckBox->setChecked(true);
        PartitionHideComboBox->setEnabled(true);
        const int index = SmallDiskSizeIndex(store.value(kSmallDiskSize).toString());
        if (index >= 0) {
            PartitionHideComboBox->setCurrentIndex(index);
            app.dwSmallDiskThreshold = static_cast<qint32>(kSmallDiskSizes[index].sectors);
        }
    } else {
        HidePartitionCheckBox->setChecked(false);
        PartitionHideComboBox->setEnabled(false);
    }
    LoadFlag(store, kShowThumbPreview, true, false, ThumbPreviewCheckBox);
    LoadFlag(store, kFullDonotAskAgain, false, true, FullVersionCheckBox);
    LoadFlag(store, kShowPreviewDuringScanning, false, false, ScannningPreviewCheckBox);
    LoadFlag(store, kCovertThumbPreview, true, false, ThumbConvertCheckBox);
    FullVersionCheckBox->setEnabled(true);
}

void GeneralPreference::SaveSettings()
{
    GlobalApp& app = App();
    app.dwSmallDiskThreshold = 0;
    QSettings store = InfoStore();
    if (HidePartitionCheckBox->isChecked()) {
        store.setValue(kHideSmallDisk, QStringLiteral("true"));
        for (const SmallDiskSize& size : kSmallDiskSizes) {
            if (PartitionHideComboBox->currentText() == tr(size.text)) {
                store.setValue(kSmallDiskSize, QString::fromLatin1(size.text));
                app.dwSmallDiskThreshold = static_cast<qint32>(size.sectors);
                break;
            }
        }
    } else {
        store.setValue(kHideSmallDisk, QStringLiteral("false"));
    }
    store.setValue(kShowThumbPreview, ThumbPreviewCheckBox->isChecked());
    store.setValue(kFullDonotAskAgain, !FullVersionCheckBox->isChecked());
    store.setValue(kShowPreviewDuringScanning, ScannningPreviewCheckBox->isChecked());
    store.setValue(kCovertThumbPreview, ThumbConvertCheckBox->isChecked());
}

void GeneralPreference::OnHidePartitionsChange(int state)
{
    PartitionHideComboBox->setEnabled(state != 0);
}
