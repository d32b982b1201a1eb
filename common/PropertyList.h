#pragma once
#include <QIODevice>
#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

// An XML property list whose top level is a dictionary of string keys. Scalar
// values (string, integer, real, true, false) are read and written; every other
// node is kept as it was, so rewriting one key loses nothing else.
class PropertyList
{
public:
    // Reads the file at once; a missing or malformed file gives an empty list.
    explicit PropertyList(const QString& path);

    bool IsLoaded() const { return m_loaded; }

    // Reads a list from bytes instead of a file; false when they are not one.
    bool Parse(const QByteArray& data);

    // The top-level keys, in file order.
    QStringList Keys() const;

    // The value of a top-level key: QString, bool, qlonglong or double; invalid
    // when the key is absent or holds a container.
    QVariant Value(const QString& key) const;

    // bool values become <true/> or <false/>, integers <integer>, doubles <real>,
    // anything else <string>.
    void SetValue(const QString& key, const QVariant& value);

    // Writes the whole list back (atomically); false when the file cannot be written
    // or exists but could not be read.
    bool Save() const;

    // Writes the whole list as XML to an open device.
    bool Write(QIODevice& device) const;

    struct Node
    {
        QString name;
        QString text;
        QList<Node> children;
    };

private:
    const Node* ValueNode(const QString& key) const;

    QString m_path;
    bool m_loaded = false;
    bool m_unreadable = false;
    Node m_dict{QStringLiteral("dict"), QString(), {}};
};
