/*
 * Builds text documents, notebooks and finance files in memory and lists the length, extension and
 * title that carving must report for each. The helpers place bytes at fixed offsets and the
 * expected lengths are worked out from those offsets, so a changed layout needs a changed
 * expectation. The finance samples are shorter than their expected lengths, which follow from a
 * stored number.
 */
#include "CarvingPass.h"
#include "ExpectedFind.h"
#include "TestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

quint64 At(const QByteArray& bytes, const char* text)
{
    // A missing text gives -1, which the cast turns into the largest quint64; adding 9 then wraps
    // to 8.
    return static_cast<quint64>(bytes.indexOf(text));
}

// Text of the given length: a start, filler lines, and an end at `endAt`.
QByteArray TextWithEnd(const QByteArray& start, const QByteArray& end, int endAt)
{
    QByteArray b = start;
    while (b.size() < endAt)
        b += "filler text line\r\n";
    // The filler may overshoot, so the cut puts the end exactly at endAt, even in mid-line. A
    // start longer than endAt is cut too.
    return b.left(endAt) + end;
}

QByteArray QuickBooksBackup(const QByteArray& path, quint32 field)
{
    QByteArray b(512, '\0');
    std::memcpy(b.data(), "\x45\x86\x00\x00\x06\x00", 6);
    qToLittleEndian<quint32>(field, b.data() + 55);
    b.replace(71, path.size() + 1, path + '\0');
    // The explicit size keeps the leading zero byte, at which a plain C string would end.
    b.replace(71 + path.size() + 1, 8, QByteArray("\x00\x45\x86\x04\x00\x04\x00\x01", 8));
    return b;
}

} // namespace

TEST(TextDocumentCarving, CalendarsAndPages)
{
    const QByteArray calendar = TextWithEnd("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n", "END:VCALENDAR\r\n", 1000);
    const QByteArray events = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                              "UID:1234@example.org\r\nSUMMARY:Meeting\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\n"
                              "UID:5678@example.org\r\nSUMMARY:Lunch\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // A UID line longer than a sector, then another: the search goes on to the end.
    const QByteArray longUid = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nUID:" + QByteArray(600, 'u') +
                               "\r\nUID:second\r\nEND:VCALENDAR\r\n";
    const QByteArray page = "<html><head><title>Quarterly Figures</title></head><body>x</body></html>\r\n";
    const QByteArray dotted = "<HTML><TITLE>.profile</TITLE></HTML>\r\n";
    const QByteArray twoTitles = "<html><title>First</title><title>Second</title></html>\r\n";
    const QByteArray doctype = "<!DOCTYPE html>\n<html><title>Modern</title></html>\n";
    // With no end tag and more than 2 MiB of text, the expected length is 2097145, seven bytes
    // short of 2 MiB.
    const QByteArray open = "<html><body>" + QByteArray(2200000, 'x');
    ExpectFinds({
                    {"calendar", calendar, 1015, "ICS", QString()},
                    {"calendar with events", events, static_cast<quint64>(events.size()), "ICS", QString()},
                    {"calendar with a long UID line", longUid, static_cast<quint64>(longUid.size()), "ICS",
                     QString()},
                    {"page", page, At(page, "</html>") + 9, "HTML", "Quarterly Figures"},
                    {"dotted title", dotted, At(dotted, "</HTML>") + 9, "HTML", "-profile"},
                    {"second title wins", twoTitles, At(twoTitles, "</html>") + 9, "HTML", "Second"},
                    {"doctype html", doctype, At(doctype, "</html>") + 9, "HTML", "Modern"},
                    {"no end tag", open, 2097145, "HTML", QString()},
                },
                {86, 103, 104, 105, 106}, 86);
}

TEST(TextDocumentCarving, NotebooksAndFinanceFiles)
{
    QByteArray notebook = TextWithEnd("(* Content-type: application/vnd.wolfram.mathematica *)\n", "", 30000);
    // Five bytes replace five, so the text stays 30000 long and the signature starts there. The
    // expected 30047 ends 47 bytes later, among the '#' bytes.
    notebook.replace(25168, 5, "mgV65");
    notebook += "NotebookSignature\n" + QByteArray(40, '#');
    QByteArray layoutB(8192, '\0');
    std::memcpy(layoutB.data() + 20, "\x5E\xBA\x7A\xDA", 4);
    // 256 units of 4096 bytes give the expected 1048576.
    qToLittleEndian<quint32>(256, layoutB.data() + 28);
    QByteArray layoutA(8192, '\0');
    std::memcpy(layoutA.data() + 3, "\x00\x56\x00\x00\x00\x01\x00\x00", 8);
    // The size counts one more than the stored number: (99 + 1) * 1024.
    qToLittleEndian<quint32>(99, layoutA.data() + 52);
    std::memcpy(layoutA.data() + 7313, "Acme Trading", 12);
    // The path's 17 characters and its zero make the 18 in the expected length, 40102 in all.
    const QByteArray backup = QuickBooksBackup("C:\\Data\\Books.QBW", 40000);
    ExpectFinds({
                    {"notebook", notebook, 30047, "NB", QString()},
                    {"company file layout B", layoutB, 1048576, "QBW", QString()},
                    {"company file layout A", layoutA, 100 * 1024, "QBW", "Acme Trading"},
                    {"backup", backup, 40000 + 71 + 18 + 13, "QBB", "Books"},
                },
                {99, 100, 124, 125}, 87);
}
