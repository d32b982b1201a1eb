/*
 * Reads an XML property list into a tree of nodes, answers and changes its top-level keys, and
 * writes the tree back. Parsing goes through ReadTop, which checks the outer elements, and the
 * recursive ReadNode. Parse then accepts a dictionary only if its keys and values alternate, and
 * the lookups, which step two children at a time, rely on that pairing. Save refuses to work when
 * the constructor found a file it could not parse.
 */
#include "common/PropertyList.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Deep enough for any configuration file; a deeper file is refused, not walked.
constexpr int kMaxDepth = 64;

// Expects the reader on a start element and returns true once the matching end element is
// consumed. A child's end tag is taken by its own recursive call, so the end element seen here
// belongs to this node.
bool ReadNode(QXmlStreamReader& xml, PropertyList::Node& node, int depth)
{
    if (depth > kMaxDepth)
        return false;
    node.name = xml.name().toString();
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement())
            return true;
        if (xml.isCharacters())
            node.text += xml.text();
        else if (xml.isStartElement()) {
            PropertyList::Node child;
            if (!ReadNode(xml, child, depth + 1))
                return false;
            node.children.append(child);
        }
    }
    // The input broke off before the end tag, so a truncated file is refused as a whole.
    return false;
}

void WriteNode(QXmlStreamWriter& xml, const PropertyList::Node& node)
{
    // Other blank nodes shrink to a single tag such as <true/>, while an empty string or key keeps
    // its start and end tags.
    if (node.children.isEmpty() && node.text.trimmed().isEmpty()
        && node.name != QLatin1String("string") && node.name != QLatin1String("key")) {
        xml.writeEmptyElement(node.name);
        return;
    }
    xml.writeStartElement(node.name);
    // Text beside child elements is not written; in a parsed list it is the white space between
    // the tags, which auto-formatting makes anew.
    if (node.children.isEmpty())
        xml.writeCharacters(node.text);
    for (const PropertyList::Node& child : node.children)
        WriteNode(xml, child);
    xml.writeEndElement();
}

} // namespace

PropertyList::PropertyList(const QString& path)
    : m_path(path)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    // True at first for an existing file and cleared by a successful parse, so a failed open and
    // bad XML both block Save, while a missing file can still be created.
    m_unreadable = file.exists();
    if (file.open(QIODevice::ReadOnly))
        m_loaded = Parse(file.readAll());
    m_unreadable = m_unreadable && !m_loaded;
}

bool PropertyList::ReadTop(const QByteArray& data, const char* kind, Node* top)
{
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return false;
    // Only the first element inside plist is looked at, and ReadNode starts on it at depth 0.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String(kind))
        return false;
    return ReadNode(xml, *top, 0);
}

// Keys and values alternate; anything else means the file is not what we think.
bool PropertyList::KeysAlternate(const Node& dict)
{
    // A last key without a value fails too: with 3 children, i = 2 finds a key but i + 1 = 3 is
    // out of range.
    for (int i = 0; i < dict.children.size(); i += 2) {
        if (dict.children[i].name != QLatin1String("key") || i + 1 >= dict.children.size())
            return false;
    }
    return true;
}

bool PropertyList::Parse(const QByteArray& data)
{
    Node dict;
    // The tree is built aside, so a failed parse leaves m_dict as it was.
    if (!ReadTop(data, "dict", &dict) || !KeysAlternate(dict))
        return false;
    m_dict = dict;
    return true;
}

bool PropertyList::ParseArray(const QByteArray& data, QList<ArrayElement>* elements)
{
    Node array;
    if (!ReadTop(data, "array", &array) || array.children.size() > kMaxArrayElements)
        return false;
    elements->clear();
    for (const Node& child : array.children) {
        ArrayElement element;
        // An element that is no well-formed dictionary is still appended, without entries, so
        // positions match the file.
        element.isDictionary = child.name == QLatin1String("dict") && KeysAlternate(child);
        for (int i = 0; element.isDictionary && i + 1 < child.children.size(); i += 2)
            element.entries.append({child.children[i].text, ScalarValue(child.children[i + 1])});
        elements->append(element);
    }
    return true;
}

const PropertyList::Node* PropertyList::ValueNode(const QString& key) const
{
    // Of duplicate keys the first wins, as in SetValue. The pointer leads into m_dict and holds
    // only until the list changes.
    for (int i = 0; i + 1 < m_dict.children.size(); i += 2) {
        if (m_dict.children[i].text == key)
            return &m_dict.children[i + 1];
    }
    return nullptr;
}

QStringList PropertyList::Keys() const
{
    QStringList keys;
    for (int i = 0; i + 1 < m_dict.children.size(); i += 2)
        keys.append(m_dict.children[i].text);
    return keys;
}

QVariant PropertyList::Value(const QString& key) const
{
    const Node* node = ValueNode(key);
    return node ? ScalarValue(*node) : QVariant();
}

QVariant PropertyList::ScalarValue(const Node& node)
{
    if (node.name == QLatin1String("string"))
        return node.text;
    if (node.name == QLatin1String("true"))
        return true;
    if (node.name == QLatin1String("false"))
        return false;
    if (node.name == QLatin1String("integer")) {
        bool ok = false;
        const qlonglong v = node.text.trimmed().toLongLong(&ok);
        // Text that is no number or does not fit 64 bits gives an invalid variant, which ReadPlist
        // leaves out of the settings.
        return ok ? QVariant(v) : QVariant();
    }
    if (node.name == QLatin1String("real")) {
        bool ok = false;
        const double v = node.text.trimmed().toDouble(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    return QVariant();
}

void PropertyList::SetValue(const QString& key, const QVariant& value)
{
    Node node;
    switch (value.typeId()) {
    case QMetaType::Bool:
        node.name = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        node.name = QStringLiteral("integer");
        node.text = value.toString();
        break;
    case QMetaType::Double:
        node.name = QStringLiteral("real");
        node.text = value.toString();
        break;
    default:
        node.name = QStringLiteral("string");
        node.text = value.toString();
        break;
    }
    for (int i = 0; i + 1 < m_dict.children.size(); i += 2) {
        if (m_dict.children[i].text == key) {
            m_dict.children[i + 1] = node;
            return;
        }
    }
    m_dict.children.append(Node{QStringLiteral("key"), key, {}});
    m_dict.children.append(node);
}

bool PropertyList::Save() const
{
    // Rewriting a file we could not read would throw its content away.
    if (m_unreadable || m_path.isEmpty())
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // If Write fails, commit() is not reached and the old file stays in place.
    return Write(file) && file.commit();
}

bool PropertyList::Write(QIODevice& device) const
{
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    WriteNode(xml, m_dict);
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError();
}
