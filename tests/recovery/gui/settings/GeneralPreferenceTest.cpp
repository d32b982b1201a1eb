#include "PreferencesTestSupport.h"

#include "recovery/gui/settings/GeneralPreference.h"
#include "recovery/gui/settings/QPreferencesMainWindow.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

class GeneralSettings : public PreferencesState
{
protected:
    template <class T>
    static T* Control(QWidget* page, const char* name)
    {
        T* control = page->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(control) << name;
        return control;
    }
};

// First start: the defaults are written and partitions up to 512 MB hidden.
TEST_F(GeneralSettings, DefaultsOnAnEmptyStore)
{
    QPreferencesMainWindow window;
    QSettings store = Store();
    const QPair<const char*, const char*> defaults[] = {
        {"HideSmallDisk", "true"},          {"SmallDiskSize", "512 MB"},
        {"ShowThumbPreview", "true"},       {"FullDonotAskAgain", "false"},
        {"ShowPreviewDuringScanning", "false"}, {"CovertThumbPreview", "true"},
    };
    for (const auto& [key, value] : defaults)
        EXPECT_EQ(store.value(QLatin1String(key)).toString(), QLatin1String(value)) << key;
    EXPECT_EQ(App().dwSmallDiskThreshold, 1048576);
    QWidget* page = window.GeneralPage();
    EXPECT_TRUE(Control<QCheckBox>(page, "HidePartitionCheckBox")->isChecked());
    EXPECT_EQ(Control<QComboBox>(page, "PartitionHideComboBox")->currentText(), QStringLiteral("512 MB"));
    EXPECT_TRUE(Control<QCheckBox>(page, "FullVersionCheckBox")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(page, "ScannningPreviewCheckBox")->isChecked());
}

// Each stored size gives its threshold in sectors; a size that is none of
// them keeps the box ticked and hides nothing; hiding off hides nothing.
TEST_F(GeneralSettings, ThresholdFromTheStoredSize)
{
    QPreferencesMainWindow window;
    GeneralPreference* page = window.GeneralPage();
    const QPair<const char*, qint32> sizes[] = {
        {"64 MB", 131072}, {"128 MB", 262144}, {"512 MB", 1048576}, {"1 GB", 2097152},
        {"2 GB", 4194304}, {"4 GB", 8388608}, {"8 GB", 16777216}, {"300 MB", 0},
    };
    for (const auto& [text, sectors] : sizes) {
        Store().setValue("HideSmallDisk", "true");
        Store().setValue("SmallDiskSize", QLatin1String(text));
        page->LoadSettings();
        EXPECT_EQ(App().dwSmallDiskThreshold, sectors) << text;
        EXPECT_TRUE(Control<QCheckBox>(page, "HidePartitionCheckBox")->isChecked()) << text;
    }

    // Off: threshold 0, the stored size kept, the size choice disabled.
    Store().setValue("SmallDiskSize", "2 GB");
    page->LoadSettings();
    Control<QCheckBox>(page, "HidePartitionCheckBox")->setChecked(false);
    EXPECT_FALSE(Control<QComboBox>(page, "PartitionHideComboBox")->isEnabled());
    page->SaveSettings();
    EXPECT_EQ(App().dwSmallDiskThreshold, 0);
    EXPECT_EQ(Store().value("HideSmallDisk").toString(), QStringLiteral("false"));
    EXPECT_EQ(Store().value("SmallDiskSize").toString(), QStringLiteral("2 GB"));

    // The large-preview box shows the opposite of "FullDonotAskAgain".
    Control<QCheckBox>(page, "FullVersionCheckBox")->setChecked(false);
    page->SaveSettings();
    EXPECT_TRUE(Store().value("FullDonotAskAgain").toBool());
    Control<QCheckBox>(page, "FullVersionCheckBox")->setChecked(true);
    page->SaveSettings();
    EXPECT_FALSE(Store().value("FullDonotAskAgain").toBool());
}

} // namespace
