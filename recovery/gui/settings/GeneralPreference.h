#pragma once
#include "ui_GeneralSettingsWdgt.h"

#include <QWidget>

// The general page of the preferences: preview and partition-hiding options,
// kept in the settings store ("Corvane", "SalvoraInfo").
class GeneralPreference : public QWidget, private Ui_GeneralSettingsWdgt
{
    Q_OBJECT

public:
    explicit GeneralPreference(QWidget* parent = nullptr);

    // Shows the stored values, writes the defaults of missing keys and sets the
    // small-partition threshold.
    void LoadSettings();
    // Stores the controls and sets the small-partition threshold.
    void SaveSettings();

private slots:
    void OnHidePartitionsChange(int state);

private:
    void InitSettings();
};
