/*
 * Maps a built-in carving type id to its validator record: a name, the kind of extra argument it
 * involves, a variant number and, for some types, a function that checks a candidate. The small
 * adapters at the top give differing RawFileSys methods one common signature, so that the table
 * can hold plain function pointers. BuildTable fills the slots through Builder, and
 * CarvingValidatorFor builds the table on first use and then answers by index. Ids beyond the
 * built-in range share one empty record.
 */
#include "recovery/fs/carving/CarvingTypeTable.h"

#include "recovery/fs/carving/RawFileSys.h"

#include <array>
#include <initializer_list>

namespace {

using Table = std::array<CarvingValidator, kBuiltInCarvingTypes>;

// The adapters take the same five arguments and drop what their method doesn't need. This one
// passes on the skip pointer from the call, which the types marked CarvingExtra::Skip are about.
bool Jpeg(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckJpeg(e, s, c.skip); }
bool Bmp(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckBmp(e, s); }
bool Gif(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckGif(e, s); }
bool Png(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPng(e, s); }
// CheckPsd writes 1 through the skip pointer without testing it for null, and only once the
// document's size is known. A caller must therefore supply a writable byte, and a candidate
// rejected before then leaves that byte unchanged.
bool Psd(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckPsd(e, s, c.skip); }
bool Psp(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPaintShopPro(e, s); }
bool Pict(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPict(e, s); }
bool Ole2(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckOle2Document(e, s); }
bool PageMaker(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckPageMaker(e, s); }
bool Corel(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckCorelPresentations(e, s); }
bool Fla(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckFlashFla(e, s); }
// The ZIP check gets the average size from the call as well, which is why its table entry carries
// CarvingExtra::AverageSize although it has a check of its own.
bool Zip(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall& c) { return r.CheckZip(e, s, c.averageSizeKB); }
bool OpenXml(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckOfficeOpenXml(e, s); }
bool Rar(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckRar(e, s); }
bool StuffIt(RawFileSys& r, tagNTDIR* e, quint64 s, int, const CarvingCall&) { return r.CheckStuffIt(e, s); }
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
// The one adapter that uses the variant argument: three type ids share CheckFileMaker and differ
// only in the number stored in their records.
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
// Neither the reader nor the sector is used, so nothing on the device is examined here; the
// outcome depends on the entry and the average size in the call alone.
bool Average(RawFileSys&, tagNTDIR* e, quint64, int, const CarvingCall& c)
{
    return RawFileSys::SetAverageSize(e, c.averageSizeKB);
}

// Writes records straight into the table it refers to, which must outlive it. Ids index the array
// without a bounds check, so an id at or above kBuiltInCarvingTypes would write outside it. Naming
// an id twice keeps the later record.
struct Builder {
    Table& table;
    void operator()(std::initializer_list<int> ids, const char* name, CarvingExtra extra = CarvingExtra::None,
                    CarvingCheck check = nullptr, std::initializer_list<int> variants = {})
    {
        // Variants are matched to ids by position, not by value. When the list is shorter than the
        // ids, or left out, the remaining ids get variant 0.
        const int* variant = variants.begin();
        for (const int id : ids) {
            table[id] = CarvingValidator{name, extra, variant != variants.end() ? *variant++ : 0, check};
        }
    }
    void Range(int first, int last, const char* name, CarvingExtra extra = CarvingExtra::None,
               CarvingCheck check = nullptr)
    {
        // Both ends are included, so Range(50, 58) fills nine slots. Every one gets variant 0;
        // types that need different variants have to go through the call operator.
        for (int id = first; id <= last; ++id)
            table[id] = CarvingValidator{name, extra, 0, check};
    }
};

// The ids are fixed slot numbers, and the calls follow no strict id order. Together they write
// each id from 0 to 235 exactly once, so a new type needs a fresh id and a table large enough to
// hold it.
Table BuildTable()
{
    using E = CarvingExtra;
    // Value initialization gives a slot that no call fills the same contents as the empty record
    // used for other ids.
    Table t{};
    Builder add{t};
    // An entry given only a name has a null check, so code that uses the record must test the
    // pointer before calling it. Both ids here share the name and variant 0.
    add({0, 1}, "CheckNikonNef");
    add({2}, "CheckCanonCrw");
    add({3}, "CheckCanonCr2");
    add({4}, "CheckOlympusOrf");
    add({5}, "CheckSonySr2");
    add({6}, "CheckSonySrf");
    // The variants follow the order of the ids: 7 gets 1, 8 gets 3 and 9 gets 2. Reordering one
    // list without the other would silently change which variant a type uses.
    add({7, 8, 9}, "CheckKodakRaw", E::Variant, nullptr, {1, 3, 2});
    add({10}, "CheckFujiRaf");
    add({11}, "CheckMinoltaMrw");
    add({12}, "CheckPentaxPef");
    add({13}, "CheckSigmaX3f");
    // The extra kind and the adapter have to agree: Skip is stated here because Jpeg hands c.skip
    // to its method.
    add({14}, "CheckJpeg", E::Skip, Jpeg);
    add({15, 16}, "CheckTiff");
    add({17}, "CheckBmp", E::None, Bmp);
    add({18}, "CheckGif", E::None, Gif);
    add({19}, "CheckPng", E::None, Png);
    add({20, 21, 38, 39, 40, 70, 83, 85, 95, 96, 101}, "SetAverageSize", E::AverageSize, Average);
    // This is the highest block of ids, so the table needs at least 236 slots.
    add.Range(175, 235, "SetAverageSize", E::AverageSize, Average);
    add({22}, "CheckKodakTiff");
    add({23}, "CheckSonyArw");
    add({24, 150}, "CheckDng");
    add({25}, "CheckPaintShopPro", E::None, Psp);
    add({26}, "CheckPict", E::None, Pict);
    add({27}, "CheckPanasonicRaw", E::Skip);
    add({28, 169}, "CheckLeafMos");
    add({29}, "CheckWav");
    add({30, 170}, "CheckAiff", E::Skip);
    add({31}, "CheckRps", E::None, Rps);
    add({32}, "CheckMidi", E::Skip);
    // The ids are listed in ascending order but the variants are not: 33 takes variant 1 and 49
    // takes 0, then 59 and 60 take 2 and 3.
    add({33, 49, 59, 60}, "CheckMp4", E::Variant, nullptr, {1, 0, 2, 3});
    add({34}, "CheckAu");
    add({35}, "CheckOgg", E::Skip);
    add({36, 48}, "CheckAsf", E::Variant, nullptr, {1, 0});
    add({37}, "CheckAac", E::Skip);
    add({41}, "CheckRealAudio");
    add({42}, "CheckRealMedia");
    add({43, 44, 171, 172, 173}, "CheckMp3Tagged", E::Skip);
    add({45, 46}, "CheckMp3Frames", E::Skip);
    add({47}, "CheckAvi");
    add.Range(50, 58, "CheckQuickTimeMov", E::Skip);
    // Id 126 lies apart from the 50 to 58 block but gets an identical record.
    add({126}, "CheckQuickTimeMov", E::Skip);
    add({61}, "CheckMxf", E::Skip);
    add({62}, "CheckMatroska");
    add({63}, "CheckAvchd", E::Skip);
    add({64}, "CheckDivx");
    add({65}, "CheckOgm");
    add({66}, "CheckMoi");
    add({67}, "CheckMpegProgramStream", E::Skip);
    add({68, 69}, "CheckMpegVideo", E::Skip);
    add({71}, "CheckOle2Document", E::None, Ole2);
    add({72}, "CheckOfficeOpenXml", E::None, OpenXml);
    add({73}, "CheckAppleWorks");
    add({74}, "CheckPdf", E::None, Pdf);
    add({75}, "CheckFlashFla", E::None, Fla);
    add({76}, "CheckPsd", E::Skip, Psd);
    add({77}, "CheckIllustratorPdf", E::None, AiPdf);
    add({78, 79}, "CheckEps", E::None, Eps);
    add({80}, "CheckIllustratorPs", E::None, AiPs);
    add({81}, "CheckInDesign", E::None, InDesign);
    add({82}, "CheckSwf");
    add({84}, "CheckFlv");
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
    add({102}, "CheckEpsonErf");
    add.Range(103, 106, "CheckHtml", E::None, Html);
    add.Range(107, 109, "CheckQuarkXPressBigEndianAB");
    add({110, 111}, "CheckQuarkXPressLittleEndianAB");
    add.Range(112, 116, "CheckQuarkXPressBigEndianCDE");
    add.Range(117, 123, "CheckQuarkXPressLittleEndianCDE");
    add({124, 125}, "CheckQuickBooksFile", E::None, QbFile);
    // Here the variant reaches the check itself: id 128 makes the FileMaker adapter call
    // CheckFileMaker with 1.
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
    add({160}, "CheckEncore");
    add({161}, "CheckITunesLibrary", E::None, Library);
    add({162}, "CheckMiniCad", E::None, MiniCad);
    add({163}, "CheckVectorWorks", E::None, VectorWorks);
    add({164}, "CheckFinale");
    add({165}, "CheckLotusNotes", E::None, Notes);
    add({166}, "CheckPageMaker", E::None, PageMaker);
    add({167}, "CheckProToolsSession");
    add({168}, "CheckDosEps", E::None, DosEps);
    add({174}, "CheckMamiyaMos");
    return t;
}

} // namespace

// The returned reference points to static storage, so callers may keep it for the life of the
// process and needn't copy the record.
const CarvingValidator& CarvingValidatorFor(quint8 typeId)
{
    // Built once, on the first call; the language guarantees that threads arriving at the same
    // time wait for that one initialization.
    static const Table table = BuildTable();
    static const CarvingValidator userDefined{};
    // The range test must come before the index, because a quint8 can hold values up to 255. An id
    // past the built-in ones gets the empty record rather than a neighbouring slot.
    return typeId < kBuiltInCarvingTypes ? table[typeId] : userDefined;
}
