#pragma once
#include <QCheckBox>
#include <QHeaderView>

// The file list's header, with a check box over the first column's cell.
class CustomHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit CustomHeader(QWidget* parent = nullptr);

    QCheckBox* CheckBox() const { return m_pCheckBox; }

private:
    QCheckBox* m_pCheckBox;
};
