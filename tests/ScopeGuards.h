#pragma once
#include <QSettings>
#include <QString>
#include <QVariant>

#include <utility>

// What a test changes in the program's shared state (App()'s scanners, windows
// and flags) comes back however the test ends: an ASSERT that returns early
// must not leave App() pointing at the test's freed objects for the next test.

// Gives `target` the test's value while it lives, then the old one back.
template <class T>
class ScopedValue
{
public:
    ScopedValue(T& target, T value)
        : m_target(target), m_saved(std::move(target))
    {
        m_target = std::move(value);
    }
    ~ScopedValue() { m_target = std::move(m_saved); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& m_target;
    T m_saved;
};

// Runs `undo` when it goes: a test's clean-up that must run on every way out.
template <class F>
class AtExit
{
public:
    explicit AtExit(F undo)
        : m_undo(std::move(undo))
    {
    }
    ~AtExit() { m_undo(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    F m_undo;
};

// Puts a setting of the recovery program's store back as it was, absent when
// it was, however the test ends: the settings window writes its settings when
// it is made.
class ScopedSetting
{
public:
    explicit ScopedSetting(QString key)
        : m_key(std::move(key))
    {
        const QSettings store = Store();
        m_had = store.contains(m_key);
        m_saved = store.value(m_key);
    }
    ~ScopedSetting()
    {
        QSettings store = Store();
        if (m_had)
            store.setValue(m_key, m_saved);
        else
            store.remove(m_key);
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

    static QSettings Store() { return QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")); }

private:
    QString m_key;
    bool m_had = false;
    QVariant m_saved;
};
