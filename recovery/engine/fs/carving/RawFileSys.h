// Signature carving: the window reader, the carve pass, the type table and one file per format family.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <vector>

struct tagNTDIR;
class WindowReader;
class CarvedFile;

// The signature carver of one deep scan: every validator decides whether a
// file of its format starts at a sector of the scan source and, if so, how
// long it is. Validators read the source only through the scan's window
// reader and keep no state between calls beyond the members below.
class RawFileSys : public QObject
{
    Q_OBJECT

public:
    // The scan owns the reader and the stop flag, and outlives this object.
    RawFileSys(WindowReader& source, const std::atomic<quint8>& stopFlag);

    // Clears the carving state a validator leaves for the dispatcher.
    void Reset();
    // The bytes of the source from the start of `sector` to its end; all ones
    // when the source does not say how much it holds.
    quint64 BytesFrom(quint64 sector) const;

    // Byte-order reads: bigEndian 1 big-endian, anything else little-endian.
    // ReadUInt16 comes back sign-extended (0x8000 and above negative).
    static quint32 ReadUInt32(const void* bytes, int bigEndian);
    static qint32 ReadUInt16(const void* bytes, int bigEndian);

    // A found file of a type whose length cannot be measured: its average size.
    static bool SetAverageSize(tagNTDIR* entry, quint32 sizeKB);
    // A type whose header layout is not known beyond its three-byte signature:
    // the bytes after it must read as a binary header, then its average size.
    bool CheckBinaryHeader(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB);

    // hh:mm:ss, at least two digits each; empty for 0.
    static QString FormatDuration(quint32 seconds);

    // Still images.
    bool CheckJpeg(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckGif(tagNTDIR* entry, quint64 sector);
    bool CheckPng(tagNTDIR* entry, quint64 sector);
    bool CheckBmp(tagNTDIR* entry, quint64 sector);
    bool CheckPnm(tagNTDIR* entry, quint64 sector);
    bool CheckPcx(tagNTDIR* entry, quint64 sector);
    bool CheckMng(tagNTDIR* entry, quint64 sector);
    bool CheckEnhancedMetafile(tagNTDIR* entry, quint64 sector);
    bool CheckPlaceableMetafile(tagNTDIR* entry, quint64 sector);
    // A RIFF or IFF container of any form whose chunks run exactly to the
    // length it states; bigEndian 1: IFF.
    bool CheckChunkContainer(tagNTDIR* entry, quint64 sector, int bigEndian);

    // Image documents.
    bool CheckPsd(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckPaintShopPro(tagNTDIR* entry, quint64 sector);
    bool CheckPict(tagNTDIR* entry, quint64 sector);
    // Measured through its structures, or its average size where they do not check out.
    bool CheckXcf(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB);
    bool CheckGimpPattern(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB);

    // MPEG audio and ADTS streams.
    bool CheckMp3Frames(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckMp3Tagged(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckAac(tagNTDIR* entry, quint64 sector, quint8* skip);

    // Audio containers.
    bool CheckWav(tagNTDIR* entry, quint64 sector);
    bool CheckAiff(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckOgg(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckAu(tagNTDIR* entry, quint64 sector);
    bool CheckMidi(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckRealAudio(tagNTDIR* entry, quint64 sector);

    // Audio and video containers.
    bool CheckAsf(tagNTDIR* entry, quint64 sector, int variant);
    bool CheckMatroska(tagNTDIR* entry, quint64 sector);
    bool CheckFlv(tagNTDIR* entry, quint64 sector);
    bool CheckFlic(tagNTDIR* entry, quint64 sector);
    bool CheckDvm(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB);
    bool CheckSwf(tagNTDIR* entry, quint64 sector);
    bool CheckCompressedSwf(tagNTDIR* entry, quint64 sector);
    bool CheckAvi(tagNTDIR* entry, quint64 sector);
    // TIFF and camera raw files.
    bool CheckTiff(tagNTDIR* entry, quint64 sector);
    bool CheckKodakTiff(tagNTDIR* entry, quint64 sector);
    bool CheckKodakRaw(tagNTDIR* entry, quint64 sector, int variant);
    bool CheckPentaxPef(tagNTDIR* entry, quint64 sector);
    bool CheckOlympusOrf(tagNTDIR* entry, quint64 sector);
    bool CheckSonySr2(tagNTDIR* entry, quint64 sector);
    bool CheckNikonNef(tagNTDIR* entry, quint64 sector);
    bool CheckCanonCr2(tagNTDIR* entry, quint64 sector);
    bool CheckSonySrf(tagNTDIR* entry, quint64 sector);
    bool CheckSonyArw(tagNTDIR* entry, quint64 sector);
    bool CheckEpsonErf(tagNTDIR* entry, quint64 sector);
    bool CheckMamiyaMos(tagNTDIR* entry, quint64 sector);
    bool CheckDng(tagNTDIR* entry, quint64 sector);
    bool CheckLeafMos(tagNTDIR* entry, quint64 sector);
    bool CheckPanasonicRaw(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckMinoltaMrw(tagNTDIR* entry, quint64 sector);
    bool CheckCanonCrw(tagNTDIR* entry, quint64 sector);
    bool CheckFujiRaf(tagNTDIR* entry, quint64 sector);
    bool CheckSigmaX3f(tagNTDIR* entry, quint64 sector);
    // Documents, archives and application data.
    bool CheckOle2Document(tagNTDIR* entry, quint64 sector);
    bool CheckPageMaker(tagNTDIR* entry, quint64 sector);
    bool CheckCorelPresentations(tagNTDIR* entry, quint64 sector);
    bool CheckFlashFla(tagNTDIR* entry, quint64 sector);
    bool CheckZip(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB);
    bool CheckOfficeOpenXml(tagNTDIR* entry, quint64 sector);
    bool CheckRar(tagNTDIR* entry, quint64 sector);
    bool CheckArj(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB);
    bool CheckSevenZip(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB);
    bool CheckStuffIt(tagNTDIR* entry, quint64 sector);
    bool CheckBzip2(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB);
    bool CheckLha(tagNTDIR* entry, quint64 sector);
    bool CheckTar(tagNTDIR* entry, quint64 sector);
    bool CheckCabinet(tagNTDIR* entry, quint64 sector);
    bool CheckWinHelp(tagNTDIR* entry, quint64 sector);
    bool CheckRtf(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB);
    bool CheckLotusWorksheet(tagNTDIR* entry, quint64 sector);
    bool CheckMailStore(tagNTDIR* entry, quint64 sector);
    bool CheckBinHex(tagNTDIR* entry, quint64 sector);
    bool CheckPostScript(tagNTDIR* entry, quint64 sector);
    bool CheckEpsfPostScript(tagNTDIR* entry, quint64 sector);
    bool CheckDosEps(tagNTDIR* entry, quint64 sector);
    bool CheckEps(tagNTDIR* entry, quint64 sector);
    bool CheckIllustratorPs(tagNTDIR* entry, quint64 sector);
    bool CheckPdf(tagNTDIR* entry, quint64 sector);
    bool CheckIllustratorPdf(tagNTDIR* entry, quint64 sector);
    bool CheckICalendar(tagNTDIR* entry, quint64 sector);
    bool CheckHtml(tagNTDIR* entry, quint64 sector);
    bool CheckMathematicaNotebook(tagNTDIR* entry, quint64 sector);
    bool CheckQuickBooksFile(tagNTDIR* entry, quint64 sector);
    bool CheckQuickBooksBackup(tagNTDIR* entry, quint64 sector);
    bool CheckRps(tagNTDIR* entry, quint64 sector);
    bool CheckMailDatabase(tagNTDIR* entry, quint64 sector);
    bool CheckAppleScript(tagNTDIR* entry, quint64 sector);
    bool CheckITunesLibrary(tagNTDIR* entry, quint64 sector);
    bool CheckFileMaker(tagNTDIR* entry, quint64 sector, int variant);
    bool CheckIPhotoCache(tagNTDIR* entry, quint64 sector);
    bool CheckAppleMail(tagNTDIR* entry, quint64 sector);
    bool CheckFreeHandAgd1(tagNTDIR* entry, quint64 sector);
    bool CheckFreeHandAgd2(tagNTDIR* entry, quint64 sector);
    bool CheckFreeHandAgd3(tagNTDIR* entry, quint64 sector);
    bool CheckFreeHandAgd4(tagNTDIR* entry, quint64 sector);
    bool CheckFreeHand31(tagNTDIR* entry, quint64 sector);
    bool CheckFreeHandAg(tagNTDIR* entry, quint64 sector);
    bool CheckInDesign(tagNTDIR* entry, quint64 sector);
    bool CheckVectorWorks(tagNTDIR* entry, quint64 sector);
    bool CheckMiniCad(tagNTDIR* entry, quint64 sector);
    bool CheckLotusNotes(tagNTDIR* entry, quint64 sector);
    // MPEG, transport-stream and MXF video.
    bool CheckMpegProgramStream(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckMpegVideo(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckAvchd(tagNTDIR* entry, quint64 sector, quint8* skip);
    bool CheckMxf(tagNTDIR* entry, quint64 sector, quint8* skip);
    // MPEG-4 family files and QuickTime movies.
    bool CheckMp4(tagNTDIR* entry, quint64 sector, int variant);
    bool CheckQuickTimeMov(tagNTDIR* entry, quint64 sector, quint8* skip);
    // Further video containers and camcorder index files.
    bool CheckDivx(tagNTDIR* entry, quint64 sector);
    bool CheckRealMedia(tagNTDIR* entry, quint64 sector);
    bool CheckOgm(tagNTDIR* entry, quint64 sector);
    bool CheckMoi(tagNTDIR* entry, quint64 sector);
    bool CheckSmjpeg(tagNTDIR* entry, quint64 sector);
    // Music notation and audio session documents.
    bool CheckFinale(tagNTDIR* entry, quint64 sector);
    bool CheckEncore(tagNTDIR* entry, quint64 sector);
    bool CheckProToolsSession(tagNTDIR* entry, quint64 sector);
    bool CheckAppleWorks(tagNTDIR* entry, quint64 sector);
    bool CheckQuarkXPressLittleEndianCDE(tagNTDIR* entry, quint64 sector);
    bool CheckQuarkXPressBigEndianCDE(tagNTDIR* entry, quint64 sector);
    bool CheckQuarkXPressLittleEndianAB(tagNTDIR* entry, quint64 sector);
    bool CheckQuarkXPressBigEndianAB(tagNTDIR* entry, quint64 sector);

    // What the last validator read out of its file for the found file's name;
    // the dispatcher empties it before each sector.
    QString strCarvedTitle;
    // The extension a validator read out of its file's contents, in place of
    // its type's ("Office": by the Office kinds below); the dispatcher empties
    // it before each sector.
    QString strCarvedExtension;
    // A carved title as the start of a found file's name: the path separators
    // and ':' become '-'.
    static QString TitleStem(const QString& title);

    // Office kinds: which extension a carved "Office" file gets.
    quint8 bWordDocument = 0;
    quint8 bPowerPointDocument = 0;
    quint8 bExcelDocument = 0;
    quint8 bNoOfficePart = 0;
    quint8 bOle2OfficeKind = 0;
    quint8 bOpenXmlOfficeKind = 0;
    // A PostScript title or creation-date comment was taken.
    quint8 bPostScriptComment = 0;
    // The PDF check runs for the drawing type: it leaves its length in m_PdfLength.
    quint8 bIllustratorPdf = 0;
    quint32 m_PdfLength = 0;

private:
    friend class CarvedFile;
    friend class TiffWindow;
    friend class CarvedWindow;
    friend class XcfStructures;
    // Documents, archives and application data.
    quint64 WalkOle2Fat(quint64 sector, quint64 offset, quint32 entryBytes, quint32 unit);
    bool FindOle2Streams(quint64 sector, quint64 offset);
    // The end of a compound file with DIFAT sectors after the last entry its
    // last FAT sector marks used (0: the header and chain do not tell).
    quint64 Ole2EndFromDifat(quint64 sector, const class CarvedWindow& header, quint32 unit);
    bool CheckOle2Application(tagNTDIR* entry, quint64 sector, int application);
    bool WalkZip(tagNTDIR* entry, quint64 sector, quint64 offset, quint64 step, bool openXml,
                 quint64 averageSizeKB);
    // The length of a ZIP archive whose entries may defer their sizes to data
    // descriptors, from its end-of-central-directory record; 0 when not found.
    // *contents learns the archive's kind from its central directory's names.
    quint64 ZipEndByHeaders(quint64 sector, struct ZipContents* contents);
    quint64 ZipDescriptorEnd(quint64 sector, quint64 data);
    quint64 ZipEndFromDirectory(quint64 sector, quint64 directory, struct ZipContents* contents);
    bool EndZipByDirectory(tagNTDIR* entry, quint64 sector, bool openXml, quint64 averageSizeKB);
    QString OpenDocumentExtension(quint64 sector);
    bool SevenZipNextHeaderSound(quint64 sector, quint64 at, quint64 size, quint32 crc);
    quint32 FindIllustratorEnd(quint32 offset, quint64 sector);
    bool ReadPostScriptComments(quint64 sector, quint32 offset);
    quint64 PdfLinearizedTail(quint64 sector, const class CarvedWindow& first, quint64 position);
    // How a PDF region walk ended: at an end-of-file comment, after its limit
    // of bytes without one, or at a failed read or stop request.
    enum class PdfWalkEnd { AtEof, Limit, Stopped };
    quint64 PdfStreamWalk(quint64 sector, quint64 position, bool titles, PdfWalkEnd* how);
    // The text taken as a carved file's name ends with "-" and its start sector.
    void EndCarvedTitle(quint64 sector);
    bool CheckFreeHand(tagNTDIR* entry, quint64 sector, const struct FreeHandLayout& layout);
    // Up to `bytes` bytes of the candidate file from byte `pos`; *got of them
    // are valid (0 when nothing could be read).
    const quint8* FileBytes(quint64 sector, quint64 pos, quint32 bytes, quint32* got);
    bool Stopped() const { return m_stop.load(std::memory_order_relaxed) != 0; }
    quint32 SectorSize() const;
    // The dimensions and the sector number appended to the carved title.
    void AppendDimensions(quint64 width, quint64 height, quint64 sector);
    // The ID3v1 and APEv2 tags from pos on: the bytes they add to an MPEG
    // stream; a title they carry goes to strCarvedTitle.
    quint64 Mp3TrailingTags(quint64 sector, quint64 pos);
    // 8-bit text of at most n bytes, up to the first NUL.
    static QString TextUpToNul(const quint8* bytes, quint32 n);
    // The "-" and the start sector that tell apart files with the same title.
    void AppendSector(quint64 sector);
    // The Ogg pages from the file's start, each whole under its CRC, to the last
    // page of every stream: their length (0: none); a Vorbis
    // title and encoder date go into the name.
    quint64 WalkOggPages(tagNTDIR* entry, quint64 sector);
    // The Ogg page after the file's first one begins a Theora video stream.
    static bool OggSecondStreamIsTheora(CarvedFile& file);
    // The length of an MPEG program stream (0: none); needSystemHeader: only
    // a stream that carries a system header counts.
    quint64 WalkProgramStream(quint64 sector, bool needSystemHeader);
    // The bytes a zlib stream at pos takes up when it inflates to exactly
    // inflatedBytes (0: it does not, or is damaged).
    quint64 InflatedEnd(quint64 sector, quint64 pos, quint64 inflatedBytes);
    // The last byte of a file of this length lies within the source.
    bool EndsInSource(quint64 sector, quint64 length);
    quint64 RealDataEnd(quint64 sector, quint64 p);
    quint64 ElementaryEndByPictures(quint64 sector);
    qint64 GroupTimeCode(quint64 sector, quint64 at);
    // A QuarkXPress C, D or E document; big: 1 big-endian, 0 little-endian.
    bool CheckQuarkXPressCde(tagNTDIR* entry, quint64 sector, int big);
    // How a QuarkXPress A or B block chain ended.
    enum class QuarkChainEnd;
    // The chain of 256-byte blocks whose link mark is at e; *length and *links
    // (the links followed so far in this file) carry on from walk to walk.
    QuarkChainEnd WalkQuarkBlocks(const class CarvedWindow& w, quint64 e, int big, quint64* length, quint64* links);
    // A version 9.8 big-endian document: a chain of byte-sized block numbers.
    bool WalkQuarkXPress98(tagNTDIR* entry, const class CarvedWindow& w);
    // "(date)" appended to a name, colons made dashes; the date's digits go
    // to the entry's text field.
    static void ApplyDate(QString* name, const QString& date, tagNTDIR* entry);
    // A camera file's name: "(date)", its maker and model text, then the
    // dimensions and the sector; the date's digits go to the entry's text field.
    // date null: no date was read.
    void AppendCameraTitle(tagNTDIR* entry, const QByteArray* date, const QByteArray& text, quint64 width,
                           quint64 height, quint64 sector);
    // The last step of a raw measured through its maker's directories: its
    // title, and the whole file as its image where no preview was found. True.
    bool FinishMakerRaw(tagNTDIR* entry, const struct CameraTexts& texts, quint64 width, quint64 height,
                        quint64 sector);

    WindowReader& m_source;
    const std::atomic<quint8>& m_stop;
    // The byte arrays of ended carving windows, kept for the next ones.
    static constexpr size_t kSpareWindows = 4;
    std::vector<QByteArray> m_spareWindows;
};

// A candidate file read forward: n bytes at a position counted from its first
// byte, copied out of the reader a range at a time.
class CarvedFile
{
public:
    CarvedFile(RawFileSys& raw, quint64 sector) : m_raw(raw), m_sector(sector) {}
    // Null when those bytes cannot all be read. Valid until the next call.
    const quint8* At(quint64 pos, quint32 n);

private:
    RawFileSys& m_raw;
    quint64 m_sector;
    QByteArray m_bytes;
    quint64 m_start = 0;
};

// The entry a validator fills, cleared as every validator starts.
void ClearCarvedEntry(tagNTDIR* entry);
