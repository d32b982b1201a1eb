#pragma once
#include <QIODevice>
#include <QList>
#include <QPair>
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

    // One element of a list whose top level is an array: a dictionary's entries
    // in file order (values as Value() gives them), or isDictionary false.
    struct ArrayElement
    {
        bool isDictionary = false;
        QList<QPair<QString, QVariant>> entries;
    };

    // Reads a list whose top level is an array; false when the bytes are not one
    // or it holds more than kMaxArrayElements elements.
    static bool ParseArray(const QByteArray& data, QList<ArrayElement>* elements);
    static constexpr int kMaxArrayElements = 256;

private:
    static bool ReadTop(const QByteArray& data, const char* kind, Node* top);
    static QVariant ScalarValue(const Node& node);
    static bool KeysAlternate(const Node& dict);
    const Node* ValueNode(const QString& key) const;

    QString m_path;
    bool m_loaded = false;
    bool m_unreadable = false;
    Node m_dict{QStringLiteral("dict"), QString(), {}};
};
