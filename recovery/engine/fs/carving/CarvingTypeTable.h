#pragma once
#include <QtGlobal>

class RawFileSys;
struct tagNTDIR;

// The one place that maps a built-in carving type id (0 to 235) to its
// validator. Ids from 236 on are user-defined types, sized by their average.
constexpr int kBuiltInCarvingTypes = 236;

// The validator's additional argument.
enum class CarvingExtra : quint8 { None, Skip, Variant, AverageSize };

struct CarvingCall {
    quint8* skip = nullptr;         // the scanner's skip flag
    quint32 averageSizeKB = 0;      // the record's average size
};

using CarvingCheck = bool (*)(RawFileSys& raw, tagNTDIR* entry, quint64 sector, int variant,
                              const CarvingCall& call);

struct CarvingValidator {
    const char* name = nullptr;     // null for ids from 236 on
    CarvingExtra extra = CarvingExtra::None;
    int variant = 0;
    CarvingCheck check = nullptr;   // null: not written yet, refuses every sector

    bool IsStub() const { return name && !check; }
    bool Run(RawFileSys& raw, tagNTDIR* entry, quint64 sector, const CarvingCall& call) const
    {
        return check && check(raw, entry, sector, variant, call);
    }
};

const CarvingValidator& CarvingValidatorFor(quint8 typeId);
