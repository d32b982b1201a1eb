#include "recovery/engine/fs/carving/CarvingTypeTable.h"

#include "recovery/engine/fs/carving/RawFileSys.h"

#include <array>
#include <initializer_list>

namespace {

using Table = std::array<CarvingValidator, kBuiltInCarvingTypes>;

bool Jpeg(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckJpeg(e, s, c.skip); }
bool Bmp(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckBmp(e, s); }
bool Gif(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckGif(e, s); }
bool Png(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPng(e, s); }
bool Pnm(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPnm(e, s); }
bool Pcx(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPcx(e, s); }
bool Chunks(RawFileSys& r, tagNTDIR* e, quint64 s, int v, const CarvingCall&) { return r.CheckChunkContainer(e, s, v); }
bool Psd(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckPsd(e, s, c.skip); }
bool Psp(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPaintShopPro(e, s); }
bool Pict(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPict(e, s); }
bool Xcf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckXcf(e, s, c.averageSizeKB); }
bool Pattern(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c)
{
    return r.CheckGimpPattern(e, s, c.averageSizeKB);
}
// Audio and audio/video containers.
bool Mp3Frames(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckMp3Frames(e, s, c.skip); }
bool Mp3Tagged(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckMp3Tagged(e, s, c.skip); }
bool Aac(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckAac(e, s, c.skip); }
bool Wav(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckWav(e, s); }
bool Aiff(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckAiff(e, s, c.skip); }
bool Ogg(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckOgg(e, s, c.skip); }
bool Au(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckAu(e, s); }
bool Midi(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckMidi(e, s, c.skip); }
bool RealAudio(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckRealAudio(e, s); }
bool Asf(RawFileSys& r, tagNTDIR* e, quint64 s, int v, const CarvingCall&) { return r.CheckAsf(e, s, v); }
bool Matroska(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckMatroska(e, s); }
bool Flv(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFlv(e, s); }
bool Swf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckSwf(e, s); }
bool Cws(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckCompressedSwf(e, s); }
bool Avi(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckAvi(e, s); }
// TIFF and camera raw files.
bool Tiff(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckTiff(e, s); }
bool KodakTiff(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckKodakTiff(e, s); }
bool KodakRaw(RawFileSys& r, tagNTDIR* e, quint64 s, int v, const CarvingCall&) { return r.CheckKodakRaw(e, s, v); }
bool Pentax(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPentaxPef(e, s); }
bool Olympus(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckOlympusOrf(e, s); }
bool SonySr2(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckSonySr2(e, s); }
bool Nikon(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckNikonNef(e, s); }
bool CanonCr2(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckCanonCr2(e, s); }
bool SonySrf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckSonySrf(e, s); }
bool SonyArw(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckSonyArw(e, s); }
bool Epson(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckEpsonErf(e, s); }
bool Mamiya(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckMamiyaMos(e, s); }
bool Dng(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckDng(e, s); }
bool Leaf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckLeafMos(e, s); }
bool Panasonic(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckPanasonicRaw(e, s, c.skip); }
bool Minolta(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckMinoltaMrw(e, s); }
bool CanonCrw(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckCanonCrw(e, s); }
bool Fuji(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFujiRaf(e, s); }
bool Sigma(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckSigmaX3f(e, s); }
bool Ole2(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckOle2Document(e, s); }
bool PageMaker(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPageMaker(e, s); }
bool Corel(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckCorelPresentations(e, s); }
bool Fla(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFlashFla(e, s); }
bool Zip(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckZip(e, s, c.averageSizeKB); }
bool OpenXml(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckOfficeOpenXml(e, s); }
bool Arj(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckArj(e, s, c.averageSizeKB); }
bool SevenZip(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckSevenZip(e, s, c.averageSizeKB); }
bool Flic(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFlic(e, s); }
bool Dvm(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckDvm(e, s, c.averageSizeKB); }
bool BinaryHeader(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c)
{
    return r.CheckBinaryHeader(e, s, c.averageSizeKB);
}
bool Rar(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckRar(e, s); }
bool StuffIt(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckStuffIt(e, s); }
bool Bzip2(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckBzip2(e, s, c.averageSizeKB); }
bool Lha(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckLha(e, s); }
bool Tar(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckTar(e, s); }
bool Cab(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckCabinet(e, s); }
bool Hlp(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckWinHelp(e, s); }
bool Rtf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckRtf(e, s, c.averageSizeKB); }
bool Emf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckEnhancedMetafile(e, s); }
bool Wmf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPlaceableMetafile(e, s); }
bool Mng(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckMng(e, s); }
bool Lotus(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckLotusWorksheet(e, s); }
bool MailStore(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckMailStore(e, s); }
bool Smjpeg(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckSmjpeg(e, s); }
bool BinHex(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckBinHex(e, s); }
bool PostScript(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPostScript(e, s); }
bool EpsfPs(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckEpsfPostScript(e, s); }
bool DosEps(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckDosEps(e, s); }
bool Eps(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckEps(e, s); }
bool AiPs(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckIllustratorPs(e, s); }
bool Pdf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPdf(e, s); }
bool AiPdf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckIllustratorPdf(e, s); }
bool ICal(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckICalendar(e, s); }
bool Html(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckHtml(e, s); }
bool Notebook(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckMathematicaNotebook(e, s); }
bool QbFile(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckQuickBooksFile(e, s); }
bool QbBackup(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckQuickBooksBackup(e, s); }
bool Rps(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckRps(e, s); }
bool MailDb(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckMailDatabase(e, s); }
bool Script(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckAppleScript(e, s); }
bool Library(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckITunesLibrary(e, s); }
bool FileMaker(RawFileSys& r, tagNTDIR* e, quint64 s, int v, const CarvingCall&) { return r.CheckFileMaker(e, s, v); }
bool PhotoCache(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckIPhotoCache(e, s); }
bool Mail(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckAppleMail(e, s); }
bool Agd1(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFreeHandAgd1(e, s); }
bool Agd2(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFreeHandAgd2(e, s); }
bool Agd3(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFreeHandAgd3(e, s); }
bool Agd4(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFreeHandAgd4(e, s); }
bool Fh31(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFreeHand31(e, s); }
bool FhAg(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFreeHandAg(e, s); }
bool InDesign(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckInDesign(e, s); }
bool VectorWorks(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckVectorWorks(e, s); }
bool MiniCad(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckMiniCad(e, s); }
bool Notes(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckLotusNotes(e, s); }
// Video containers, camcorder files and music documents.
bool ProgramStream(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckMpegProgramStream(e, s, c.skip); }
bool MpegVideo(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckMpegVideo(e, s, c.skip); }
bool Avchd(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckAvchd(e, s, c.skip); }
bool Mxf(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckMxf(e, s, c.skip); }
bool Mp4(RawFileSys& r, tagNTDIR* e, quint64 s, int v, const CarvingCall&) { return r.CheckMp4(e, s, v); }
bool QuickTime(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckQuickTimeMov(e, s, c.skip); }
bool Divx(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckDivx(e, s); }
bool RealMedia(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckRealMedia(e, s); }
bool Ogm(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckOgm(e, s); }
bool Moi(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckMoi(e, s); }
bool Finale(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFinale(e, s); }
bool Encore(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckEncore(e, s); }
bool ProTools(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckProToolsSession(e, s); }
bool AppleWorks(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckAppleWorks(e, s); }
bool QuarkBigCde(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckQuarkXPressBigEndianCDE(e, s); }
bool QuarkLittleCde(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckQuarkXPressLittleEndianCDE(e, s); }
bool QuarkBigAb(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckQuarkXPressBigEndianAB(e, s); }
bool QuarkLittleAb(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckQuarkXPressLittleEndianAB(e, s); }
bool Average(RawFileSys&, tagNTDIR* e, quint64, int, const CarvingCall& c)
{
    return RawFileSys::SetAverageSize(e, c.averageSizeKB);
}

struct Builder {
    Table& table;
    void operator()(std::initializer_list<int> ids, const char* name, CarvingExtra extra = CarvingExtra::None,
                    CarvingCheck check = nullptr, std::initializer_list<int> variants = {})
    {
        const int* variant = variants.begin();
        for (const int id : ids) {
            table[id] = CarvingValidator{name, extra, variant != variants.end() ? *variant++ : 0, check};
        }
    }
    void Range(int first, int last, const char* name, CarvingExtra extra = CarvingExtra::None,
               CarvingCheck check = nullptr)
    {
        for (int id = first; id <= last; ++id)
            table[id] = CarvingValidator{name, extra, 0, check};
    }
};

Table BuildTable()
{
    using E = CarvingExtra;
    Table t{};
    Builder add{t};
    add({0, 1}, "CheckNikonNef", E::None, Nikon);
    add({2}, "CheckCanonCrw", E::None, CanonCrw);
    add({3}, "CheckCanonCr2", E::None, CanonCr2);
    add({4}, "CheckOlympusOrf", E::None, Olympus);
    add({5}, "CheckSonySr2", E::None, SonySr2);
    add({6}, "CheckSonySrf", E::None, SonySrf);
    add({7, 8, 9}, "CheckKodakRaw", E::Variant, KodakRaw, {1, 3, 2});
    add({10}, "CheckFujiRaf", E::None, Fuji);
    add({11}, "CheckMinoltaMrw", E::None, Minolta);
    add({12}, "CheckPentaxPef", E::None, Pentax);
    add({13}, "CheckSigmaX3f", E::None, Sigma);
    add({14}, "CheckJpeg", E::Skip, Jpeg);
    add({15, 16}, "CheckTiff", E::None, Tiff);
    add({17}, "CheckBmp", E::None, Bmp);
    add({18}, "CheckGif", E::None, Gif);
    add({19}, "CheckPng", E::None, Png);
    add({38, 39, 85, 95, 101}, "SetAverageSize", E::AverageSize, Average);
    add.Range(175, 235, "SetAverageSize", E::AverageSize, Average);
    // Types the table once sized by their average that can be checked and measured.
    add({83}, "CheckCompressedSwf", E::None, Cws);
    add({20}, "CheckXcf", E::AverageSize, Xcf);
    add({21}, "CheckGimpPattern", E::AverageSize, Pattern);
    add({96}, "CheckBzip2", E::AverageSize, Bzip2);
    // Variant 0: RIFF, 1: IFF (a song of the same maker as type 31's).
    add({186, 200, 210, 235, 40}, "CheckChunkContainer", E::Variant, Chunks, {0, 0, 0, 0, 1});
    add({195}, "CheckMng", E::None, Mng);
    add.Range(179, 183, "CheckLotusWorksheet", E::None, Lotus);
    add({192, 193}, "CheckPnm", E::None, Pnm);
    add({194}, "CheckPcx", E::None, Pcx);
    add({219}, "CheckLha", E::None, Lha);
    add({70}, "CheckRtf", E::AverageSize, Rtf);
    add({197}, "CheckPlaceableMetafile", E::None, Wmf);
    add({199}, "CheckEnhancedMetafile", E::None, Emf);
    add({217}, "CheckCabinet", E::None, Cab);
    add({221}, "CheckTar", E::None, Tar);
    add({234}, "CheckWinHelp", E::None, Hlp);
    add({211}, "CheckMailStore", E::None, MailStore);
    add({205}, "CheckSmjpeg", E::None, Smjpeg);
    add({207}, "CheckFlic", E::None, Flic);
    add({202}, "CheckDvm", E::AverageSize, Dvm);
    add({190, 208}, "CheckBinaryHeader", E::AverageSize, BinaryHeader);
    add({216}, "CheckArj", E::AverageSize, Arj);
    add({218}, "CheckSevenZip", E::AverageSize, SevenZip);
    add({22}, "CheckKodakTiff", E::None, KodakTiff);
    add({23}, "CheckSonyArw", E::None, SonyArw);
    add({24, 150}, "CheckDng", E::None, Dng);
    add({25}, "CheckPaintShopPro", E::None, Psp);
    add({26}, "CheckPict", E::None, Pict);
    add({27}, "CheckPanasonicRaw", E::Skip, Panasonic);
    add({28, 169}, "CheckLeafMos", E::None, Leaf);
    add({29}, "CheckWav", E::None, Wav);
    add({30, 170}, "CheckAiff", E::Skip, Aiff);
    add({31}, "CheckRps", E::None, Rps);
    add({32}, "CheckMidi", E::Skip, Midi);
    // Brand classes: 0 MP4, 1 M4A, 2 M4V, 3 3GP, 4 3G2; above 4 any class.
    add({33, 49, 57, 58, 59, 60}, "CheckMp4", E::Variant, Mp4, {0, 1, 2, 4, 5, 3});
    add({34}, "CheckAu", E::None, Au);
    add({35}, "CheckOgg", E::Skip, Ogg);
    add({36, 48}, "CheckAsf", E::Variant, Asf, {1, 0});
    add({37}, "CheckAac", E::Skip, Aac);
    add({41}, "CheckRealAudio", E::None, RealAudio);
    add({42}, "CheckRealMedia", E::None, RealMedia);
    add({43, 44, 171, 172, 173}, "CheckMp3Tagged", E::Skip, Mp3Tagged);
    add({45, 46}, "CheckMp3Frames", E::Skip, Mp3Frames);
    add({47}, "CheckAvi", E::None, Avi);
    add.Range(50, 56, "CheckQuickTimeMov", E::Skip, QuickTime);
    add({126}, "CheckQuickTimeMov", E::Skip, QuickTime);
    add({61}, "CheckMxf", E::Skip, Mxf);
    add({62}, "CheckMatroska", E::None, Matroska);
    add({63}, "CheckAvchd", E::Skip, Avchd);
    add({64}, "CheckDivx", E::None, Divx);
    add({65}, "CheckOgm", E::None, Ogm);
    add({66}, "CheckMoi", E::None, Moi);
    add({67}, "CheckMpegProgramStream", E::Skip, ProgramStream);
    add({68, 69}, "CheckMpegVideo", E::Skip, MpegVideo);
    add({71}, "CheckOle2Document", E::None, Ole2);
    add({72}, "CheckOfficeOpenXml", E::None, OpenXml);
    add({73}, "CheckAppleWorks", E::None, AppleWorks);
    add({74}, "CheckPdf", E::None, Pdf);
    add({75}, "CheckFlashFla", E::None, Fla);
    add({76}, "CheckPsd", E::Skip, Psd);
    add({77}, "CheckIllustratorPdf", E::None, AiPdf);
    add({78, 79}, "CheckEps", E::None, Eps);
    add({80}, "CheckIllustratorPs", E::None, AiPs);
    add({81}, "CheckInDesign", E::None, InDesign);
    add({82}, "CheckSwf", E::None, Swf);
    add({84}, "CheckFlv", E::None, Flv);
    add({86}, "CheckICalendar", E::None, ICal);
    add({87, 88}, "CheckIPhotoCache", E::None, PhotoCache);
    add({89}, "CheckAppleScript", E::None, Script);
    add({90, 91}, "CheckMailDatabase", E::None, MailDb);
    add({92}, "CheckZip", E::AverageSize, Zip);
    add({93, 94}, "CheckStuffIt", E::None, StuffIt);
    add({97}, "CheckRar", E::None, Rar);
    add({98}, "CheckBinHex", E::None, BinHex);
    add({99}, "CheckQuickBooksBackup", E::None, QbBackup);
    add({100}, "CheckMathematicaNotebook", E::None, Notebook);
    add({102}, "CheckEpsonErf", E::None, Epson);
    add.Range(103, 106, "CheckHtml", E::None, Html);
    add.Range(107, 109, "CheckQuarkXPressBigEndianAB", E::None, QuarkBigAb);
    add({110, 111}, "CheckQuarkXPressLittleEndianAB", E::None, QuarkLittleAb);
    add.Range(112, 116, "CheckQuarkXPressBigEndianCDE", E::None, QuarkBigCde);
    add.Range(117, 123, "CheckQuarkXPressLittleEndianCDE", E::None, QuarkLittleCde);
    add({124, 125}, "CheckQuickBooksFile", E::None, QbFile);
    add({127, 128, 129}, "CheckFileMaker", E::Variant, FileMaker, {0, 1, 2});
    add.Range(130, 149, "CheckAppleMail", E::None, Mail);
    add({151}, "CheckFreeHand31", E::None, Fh31);
    add({152}, "CheckFreeHandAgd1", E::None, Agd1);
    add({153}, "CheckFreeHandAgd2", E::None, Agd2);
    add({154}, "CheckFreeHandAgd3", E::None, Agd3);
    add({155}, "CheckFreeHandAgd4", E::None, Agd4);
    add({156}, "CheckFreeHandAg", E::None, FhAg);
    add({157}, "CheckEpsfPostScript", E::None, EpsfPs);
    add({158}, "CheckPostScript", E::None, PostScript);
    add({159}, "CheckCorelPresentations", E::None, Corel);
    add({160}, "CheckEncore", E::None, Encore);
    add({161}, "CheckITunesLibrary", E::None, Library);
    add({162}, "CheckMiniCad", E::None, MiniCad);
    add({163}, "CheckVectorWorks", E::None, VectorWorks);
    add({164}, "CheckFinale", E::None, Finale);
    add({165}, "CheckLotusNotes", E::None, Notes);
    add({166}, "CheckPageMaker", E::None, PageMaker);
    add({167}, "CheckProToolsSession", E::None, ProTools);
    add({168}, "CheckDosEps", E::None, DosEps);
    add({174}, "CheckMamiyaMos", E::None, Mamiya);
    return t;
}

} // namespace

const CarvingValidator& CarvingValidatorFor(quint8 typeId)
{
    static const Table table = BuildTable();
    static const CarvingValidator userDefined{};
    return typeId < kBuiltInCarvingTypes ? table[typeId] : userDefined;
}
