#pragma once
#include "platform/ReadBuffer.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// One scan source read through a large in-memory window. Scanners and
// validators ask for byte ranges at 64-bit positions; a range already in the
// window costs no system call, any other refills the window with one read of
// at least the window's size, starting at the sector that holds the range.
// When that read fails, the window is read once more in small pieces and the
// sectors that still fail are kept as bad spans: later ranges in the window are
// served from it without reading the source again. The source is opened once,
// read-only.
class WindowReader
{
public:
    static constexpr quint32 kDefaultWindowBytes = 4u << 20;
    // No single range may be longer than this.
    static constexpr quint32 kMaxRangeBytes = 64u << 20;

    explicit WindowReader(quint32 sectorSize, quint32 windowBytes = kDefaultWindowBytes);
    ~WindowReader();
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    // Opens a device name or image file read-only; false (errno kept in
    // LastError) when it cannot be opened.
    bool Open(const QString& path);
    // Reads from a descriptor the caller owns and closes.
    void Attach(int fd);

    quint32 SectorSize() const { return m_sectorSize; }
    // What the source holds; 0 when it does not say.
    quint64 HeldBytes() const { return m_sourceBytes; }

    // Serves every range that lies wholly in [start, start + length) of the
    // source from bytes a scanner already read, without a read or a copy. The
    // caller keeps the bytes valid and unchanged until the next Lend; a null
    // pointer ends the loan.
    void Lend(quint64 start, const quint8* bytes, quint64 length);

    // Up to `bytes` bytes of the source from byte `offset`. *got says how many
    // are valid: fewer at the end of the source or before a bad span, 0 when
    // the range starts in a bad span or nothing could be read. The pointer
    // holds until the next call.
    const quint8* View(quint64 offset, quint32 bytes, quint32* got);

    // Copies what View gives into out; returns the count copied.
    quint32 Read(quint64 offset, void* out, quint32 bytes);

    // Ranges asked for that started on a sector that could not be read, and
    // the errno of the last failed read.
    quint64 ReadErrors() const { return m_readErrors; }
    int LastError() const { return m_lastError; }

    // Bytes of a failed window read again one piece at a time.
    static constexpr quint32 kPieceBytes = 64u << 10;
    // At least this much is read for a range that starts in the loan and ends past it.
    static constexpr quint32 kLoanTailBytes = 1u << 20;

private:
    struct Span {
        quint64 first, end;   // source bytes [first, end)
    };

    void Fill(quint64 start, quint64 length);
    // Reads [at, at + length) of the window `unit` bytes at a time, a failed
    // unit again by sectors; false when the source ended inside it.
    bool ReadPiece(quint64 at, quint64 length, quint64 unit);
    // Bytes read into the window at `at` (relative), up to the source's end; -1 on an error.
    qint64 ReadAt(quint64 at, quint64 length);
    void MarkBad(quint64 at, quint64 length);

    int m_fd = -1;
    bool m_ownsFd = false;
    quint64 m_sourceBytes = 0;      // what the source holds; 0 when it does not say
    quint32 m_sectorSize;
    quint32 m_windowBytes;
    // Grown as needed and never cleared: a refill overwrites what it reads.
    ReadBuffer m_window;
    quint64 m_windowCapacity = 0;
    quint64 m_windowStart = 0;
    quint64 m_windowLength = 0;     // valid bytes from m_windowStart
    bool m_windowAtEnd = false;     // the last fill met the end of the source
    std::vector<Span> m_bad;        // unreadable spans of the window, in order
    const quint8* m_lent = nullptr;
    quint64 m_lentStart = 0;
    quint64 m_lentLength = 0;
    quint64 m_readErrors = 0;
    int m_lastError = 0;
};
