#include "Lznt1FuzzInput.h"

#include "recovery/engine/save/Lznt1.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A chunk: its 16-bit header (stored length minus 3, bit 15 for a compressed
// chunk, bits 12-14 the signature 3) and its data, assembled by hand from the
// format's rules.
QByteArray Chunk(bool compressed, const QByteArray& data)
{
    const quint16 header = quint16((compressed ? 0xB000 : 0x3000) | ((data.size() + 2 - 3) & 0x0FFF));
    return QByteArray(1, char(header & 0xFF)) + char(header >> 8) + data;
}

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

QByteArray Pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 % 251);
    return b;
}

// "abc", then a back reference at position 3: displacement 3, length 9
// (4 displacement bits, 12 length bits): "abcabcabcabc".
const QByteArray kAbc = Chunk(true, Bytes({0x08, 'a', 'b', 'c', 0x06, 0x20}));
const QByteArray kAbcOut = "abcabcabcabc";

// 17 literals, then a back reference at position 17, where the displacement
// takes 5 bits and the length 11: token 0x8002 is displacement 17, length 5.
// Read with the split of the first 16 positions it would mean displacement 9.
QByteArray SeventeenThenBack()
{
    QByteArray d = Bytes({0x00}) + "ABCDEFGH" + Bytes({0x00}) + "IJKLMNOP" + Bytes({0x02}) + "Q" + Bytes({0x02, 0x80});
    return Chunk(true, d);
}

// 'a', then one back reference of displacement 1 and length 4,095 fills the
// window exactly.
const QByteArray kFullWindow = Chunk(true, Bytes({0x02, 'a', 0xFC, 0x0F}));

const QByteArray kStored = Chunk(false, Pattern(4096));

struct Case {
    const char* name;
    QByteArray input;
    quint32 capacity;
    bool ok;
    quint32 count;
    QByteArray output;   // the output's expected start (the rest: zeros up to count's windows)
};

} // namespace

TEST(Lznt1, VectorsFollowTheChunkAndTokenRules)
{
    const QByteArray zeros4084(4096 - 12, '\0');
    const Case cases[] = {
        {"compressed chunk, zero padded", kAbc, 65536, true, 12, kAbcOut + zeros4084},
        {"position-dependent split", SeventeenThenBack(), 4096, true, 22, "ABCDEFGHIJKLMNOPQABCDE"},
        {"stored chunk", kStored, 4096, true, 4096, Pattern(4096)},
        {"stored then compressed: next window", kStored + kAbc, 8192, true, 4108, Pattern(4096) + kAbcOut},
        {"two compressed chunks: next window", kAbc + kAbc, 8192, true, 24, kAbcOut + zeros4084 + kAbcOut},
        {"a window filled exactly by a copy", kFullWindow + kAbc, 8192, true, 4108, QByteArray(4096, 'a') + kAbcOut},
        {"zero header ends, whatever follows", kAbc + Bytes({0, 0}) + "junk-junk", 8192, true, 12, kAbcOut},
        {"capacity ending at a window boundary", kAbc + kAbc, 4096, true, 12, kAbcOut},
        {"capacity inside a window", kAbc + kAbc, 6000, false, 12, kAbcOut},
        {"no reference back across the 4 KiB split", kStored + Chunk(true, Bytes({0x02, 'a', 0x00, 0x10})), 8192,
         false, 4097, Pattern(4096) + "a"},
        {"truncated stream", kAbc.left(7), 4096, false, 0, {}},
        {"truncated second chunk", kStored + kAbc.left(7), 8192, false, 4096, Pattern(4096)},
        {"a last chunk of 5 bytes at the input's end", Chunk(true, Bytes({0x00, 'x', 'y'})), 4096, true, 2, "xy"},
        {"a last chunk of 4 bytes after a stored one", kStored + Chunk(true, Bytes({0x00, 'z'})), 8192, true, 4097,
         Pattern(4096) + "z"},
        {"a header with nothing after it", kAbc + Chunk(true, {}).left(2), 8192, false, 12, kAbcOut},
        {"stored chunk of 4,095 bytes", Chunk(false, Pattern(4095)), 4096, false, 0, {}},
        {"first token a back reference", Chunk(true, Bytes({0x01, 0x00, 0x00, 'x'})), 4096, false, 0, {}},
        {"reference before the window start", Chunk(true, Bytes({0x04, 'a', 'b', 0x00, 0x20})), 4096, false, 2,
         "ab"},
        {"copy past the window end", Chunk(true, Bytes({0x02, 'a', 0xFF, 0x0F})), 8192, false, 1, "a"},
        {"literal past the window end", Chunk(true, Bytes({0x02, 'a', 0xFC, 0x0F, 'z'})), 8192, false, 4096,
         QByteArray(4096, 'a')},
        {"token cut by the chunk end", Chunk(true, Bytes({0x00}) + "abcdefgh" + Bytes({0x02, 'i', 0x01})), 4096, false,
         9, "abcdefghi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the capacity, so any write beyond it is an address error.
        std::vector<quint8> out(c.capacity, 0xEE);
        quint32 count = c.capacity;
        EXPECT_EQ(DecodeLznt1(out.data(), &count, reinterpret_cast<const quint8*>(c.input.constData()),
                              quint32(c.input.size())),
                  c.ok);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.data()), c.output.size()), c.output);
    }
}

// Every cut and many single-byte changes of the vectors, at capacities that
// end on and inside windows: no write outside the output, no count beyond it.
TEST(Lznt1, DamagedStreamsNeverWritePastTheOutput)
{
    const QByteArray seeds[] = {kAbc + kAbc, SeventeenThenBack() + kFullWindow, kStored.left(300) + kAbc,
                                kFullWindow + SeventeenThenBack()};
    const quint8 capacities[] = {0x00, 0x01, 0x03, 0x81, 0xAA};
    for (const QByteArray& seed : seeds) {
        for (quint8 cap : capacities) {
            for (int cut = 0; cut <= seed.size(); ++cut) {
                const QByteArray input = QByteArray(1, char(cap)) + seed.left(cut);
                ASSERT_TRUE(DecodeFuzzInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())));
            }
            for (int at = 0; at < seed.size() && at < 64; ++at) {
                for (int value : {0x00, 0xFF, 0x7F, 0x80, 0x0F}) {
                    QByteArray input = QByteArray(1, char(cap)) + seed;
                    input[at + 1] = char(value);
                    ASSERT_TRUE(
                        DecodeFuzzInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())));
                }
            }
        }
    }
}
