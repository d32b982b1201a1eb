#pragma once
#include <QtGlobal>

#include <cstring>
#include <vector>

// 2,352-byte raw CD sectors around 2,048 bytes of user data: sync, header with
// the mode byte, and for Mode 2 the sub-header with its submode.
inline void WrapSector(const quint8* user, quint32 lba, quint8 mode, quint8 submode, quint8* raw)
{
    static const quint8 kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memset(raw, 0, 2352);
    std::memcpy(raw, kSync, sizeof kSync);
    const quint32 a = lba + 150;
    const auto bcd = [](quint32 v) { return quint8(((v / 10) << 4) | (v % 10)); };
    raw[12] = bcd(a / 4500);
    raw[13] = bcd(a / 75 % 60);
    raw[14] = bcd(a % 75);
    raw[15] = mode;
    if (mode == 2) {
        raw[18] = raw[22] = submode;
        std::memcpy(raw + 24, user, (submode & 0x20) ? 2324 : 2048);
    } else {
        std::memcpy(raw + 16, user, 2048);
    }
}

// Every 2,048-byte sector of `cooked` wrapped in the given mode.
inline std::vector<quint8> WrapImage(const std::vector<quint8>& cooked, quint8 mode, quint8 submode)
{
    const size_t sectors = cooked.size() / 2048;
    std::vector<quint8> raw(sectors * 2352);
    std::vector<quint8> user(2352, 0);
    for (size_t i = 0; i < sectors; ++i) {
        std::memcpy(user.data(), cooked.data() + i * 2048, 2048);
        WrapSector(user.data(), quint32(i), mode, submode, raw.data() + i * 2352);
    }
    return raw;
}
