#pragma once
#include <QSplitter>
#include <QSplitterHandle>

// The splitter between the folder tree and the file list, with a thin painted handle.
class MacSplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    MacSplitterHandle(Qt::Orientation orientation, QSplitter* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class MacSplitter : public QSplitter
{
    Q_OBJECT

public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override;
};
