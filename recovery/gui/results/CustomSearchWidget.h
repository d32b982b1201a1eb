#pragma once
#include "recovery/gui/results/FindFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class QShortcut;

// The text field of the find box: tells the box of presses, and of the pointer
// passing over it while it is empty and unfocused.
class CustomLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CustomLineEdit(QWidget* parent = nullptr);

signals:
    void OnEditBoxPressed();
    void OnEditBoxDefault();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class ClearButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ClearButton(QWidget* parent = nullptr);

public slots:
    void textChanged(const QString& text);
};

// The find box of the results window: a text field with Find, Find Next and
// clear buttons, Ctrl+F and Ctrl+G, over the name search of FindFile.
class CustomSearchWidget : public QLabel
{
    Q_OBJECT

public:
    explicit CustomSearchWidget(QWidget* parent = nullptr);

    CustomLineEdit* LineEdit() const { return m_pLineEdit; }
    QPushButton* FindButton() const { return m_pFindButton; }
    QPushButton* FindNextButton() const { return m_pFindNextButton; }
    ClearButton* Clear() const { return m_pClearButton; }
    QLabel* Hint() const { return m_pHintLabel; }

public slots:
    void OnClearSearchBox();

private slots:
    void OnCustomLineEditPressed();
    void SearchNow();
    void OnnCustomLineEditTextChanged(const QString& text);
    void OnCustomLineEditClear();
    void SetEditBoxDefault();
    void OnFindText();
    void OnFindNext();
    void OnFindUsingShortcut();
    void OnFindNextUsingShortcut();
    void ShowFindNextBtn();
    void OnInfo(const QString& text);

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    // The field's text with a leading "*." cut to "."; empty ends the action.
    QString SearchText() const;
    void StartSearch(bool next);

    CustomLineEdit* m_pLineEdit = nullptr;
    QPushButton* m_pFindButton = nullptr;
    QPushButton* m_pFindNextButton = nullptr;
    ClearButton* m_pClearButton = nullptr;
    QLabel* m_pHintLabel = nullptr;
    FindFile m_findFile;
    QShortcut* m_pFindShortcut = nullptr;
    QShortcut* m_pFindNextShortcut = nullptr;
};
