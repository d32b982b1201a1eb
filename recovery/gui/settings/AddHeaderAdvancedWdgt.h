#pragma once
#include "recovery/engine/settings/HeaderLearning.h"

#include "ui_AdvancedAddHeader.h"

#include <QStringList>
#include <QWidget>

// The add page for a user who does not know the signature: it is learned from
// ten or more sample files of the type.
class AddHeaderAdvancedWdgt : public QWidget
{
    Q_OBJECT

public:
    explicit AddHeaderAdvancedWdgt(QWidget* parent = nullptr);

    // True when a learned record was appended; otherwise the reason was shown
    // or left in the add-header status.
    bool LearnHeader();

    // Takes the chosen files as samples and reports what was refused.
    void AddSamples(const QStringList& selected);

    const QStringList& Samples() const { return m_samples; }

    Ui_AdvancedAddHeader ui;

signals:
    void AddItemInListWidget(const QString& path);

public slots:
    void OnReset();

private slots:
    void OnAdd();
    void EnterItemInListWidget(const QString& path);

private:
    bool AddHeader(const QString& extension, const CommonHeader& header);

    QStringList m_samples;
};
