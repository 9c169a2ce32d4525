/*
 * Turns the bytes of a script file into a list of routine steps and 16 bitplane names.
 * ConvertBytes reads the version word and picks the old or the new layout; the layout reader walks
 * the records, and each known code goes through addConverted, CreateCommand and readRecord to a
 * reader for its fields. One Stream is shared by all of them and only moves forward, so a reader
 * must consume its fields exactly, even for a step it drops. A bad record is refused by itself,
 * while a thrown Failure ends the conversion and empties the result.
 */
#include "routine/editor/ConvertHalvornRoutine.h"

#include "platform/Archive.h"
#include "routine/commands/BitplaneEditSteps.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/CaptureSteps.h"
#include "routine/commands/FilterSteps.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/RoiSteps.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/ThresholdSteps.h"
#include "routine/editor/LegacySteps.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace halvorn {

// Ends a conversion: the file cannot be read as a routine. The text says why (empty: nothing more to
// say than that the load failed).
struct Failure
{
    QString message;
};

QString endedEarly()
{
    return QStringLiteral("Cannot read script file, the file ends before the script does !");
}

QString damaged()
{
    return QStringLiteral("Cannot read script file, the file is damaged !");
}

// Little-endian values over the file's bytes. A read past the end throws a Failure: nothing is read
// from outside the data, and no length from the file is allocated before its bytes are known to be
// there.
class Stream
{
public:
    explicit Stream(QByteArrayView data)
        : m_data(data)
    {
    }

    qint64 left() const { return m_data.size() - m_pos; }
    bool atEnd() const { return left() == 0; }

    // The width and sign of the read decide the value: the bytes FF FF give 65535 here and -1 from
    // shortValue. The old layout relies on both readings.
    quint16 word() { return qFromLittleEndian<quint16>(take(2).data()); }
    qint16 shortValue() { return qFromLittleEndian<qint16>(take(2).data()); }
    qint32 longValue() { return qFromLittleEndian<qint32>(take(4).data()); }
    quint32 dword() { return qFromLittleEndian<quint32>(take(4).data()); }
    double real()
    {
        // The byte order is put right on the integer first and the bits are then copied into the
        // double, so no double with swapped bytes is ever handled.
        const quint64 bits = qFromLittleEndian<quint64>(take(8).data());
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // The single place where the position moves forward over a counted number of bytes; the
    // fixed-size reads, skip and countedBlock go through it. The returned view points into the
    // caller's data and holds no copy, so it is valid only as long as that data is.
    QByteArrayView take(qint64 count)
    {
        // Lengths in the file are signed 32-bit values, so a negative one can arrive here. It must
        // be caught before the next test, which it would pass.
        if (count < 0)
            throw Failure{damaged()};
        // The count is compared with what is left instead of being added to the position, so a
        // huge count cannot overflow. With 10 bytes left, 10 passes and 11 throws.
        if (count > left())
            throw Failure{endedEarly()};
        const QByteArrayView bytes = m_data.sliced(m_pos, count);
        m_pos += count;
        return bytes;
    }
    // Skipping has the same bounds as reading: a length beyond the end throws, it does not stop at
    // the end.
    void skip(qint64 count) { take(count); }
    // Whether the next bytes are these, without reading them.
    bool peek(QByteArrayView bytes) const { return left() >= bytes.size() && m_data.sliced(m_pos).startsWith(bytes); }

    // Bytes up to and including a zero byte, as text; false (the rest of the data read) when the data
    // ends before a zero byte.
    bool textToNul(QString &text)
    {
        // When no zero byte follows, the argument keeps its former value. convertOldLayout uses
        // the false result to stop at a cut-off name, where requiredTextToNul turns it into a
        // Failure.
        const QByteArrayView rest = m_data.sliced(m_pos);
        const qsizetype nul = rest.indexOf('\0');
        if (nul < 0) {
            m_pos = m_data.size();
            return false;
        }
        text = platform::decodeWindows1252(rest.first(nul));
        m_pos += nul + 1;
        return true;
    }
    QString requiredTextToNul()
    {
        QString text;
        if (!textToNul(text))
            throw Failure{endedEarly()};
        return text;
    }
    // A 32-bit length and that many bytes, the text up to its first zero byte (all of them when they
    // hold none).
    QString countedText()
    {
        // The whole block is consumed before the text is shortened at the zero byte, so the
        // position ends after the counted length and not after the text. A length of 10 holding
        // "abc", a zero and 6 more bytes gives "abc" and moves on by 10.
        QByteArrayView bytes = countedBlock();
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes = bytes.first(nul);
        return platform::decodeWindows1252(bytes);
    }
    QByteArrayView countedBlock() { return take(longValue()); }

private:
    QByteArrayView m_data;
    qint64 m_pos = 0;
};

namespace {

constexpr int OldVersion = 1001;
constexpr int NewVersion = 2001;
constexpr int CodePageVersion = 3001;
constexpr int FeatureBlockVersion = 4001;
// This code is not in knownRanges, so MapCode reports it as unknown. The old layout admits it by a
// test of its own, and the new layout uses it for the region stored after the steps.
constexpr int RoiCode = 5002;
// Old fields are read as unsigned words, so "none" arrives as 65535 and never as -1.
constexpr int OldNone = 0xFFFF;
constexpr int ObjectFeatures = 27;
constexpr int FieldFeatures = 18;
constexpr int Planes = 16;

// The ranges of the known codes, in ascending order.
constexpr std::array<std::pair<int, int>, 15> knownRanges{{
    {1001, 1020}, {1022, 1025}, {1029, 1030}, {2001, 2001}, {3001, 3006}, {3008, 3012}, {3014, 3014},
    {3016, 3020}, {3023, 3034}, {4001, 4005}, {5001, 5001}, {6001, 6012}, {16001, 16018}, {16101, 16127},
    {16301, 16324},
}};

// The fields of one step record in the file's layout. A field is 16-bit unsigned in the old layout and
// 32-bit signed in the new one; bitplanes are 0-based in the old layout and 1-based in the new. A
// bitplane outside 1..16 refuses the record: its fields are still read, so the next record follows.
class Record
{
public:
    Record(Stream &stream, int version)
        : stream(stream)
        , version(version)
        , old(version == OldVersion)
    {
    }

    // Choosing the width here lets most record readers serve both layouts with one sequence of
    // calls. A field with the same width in both must use longValue or real instead, or the old
    // layout would read too few bytes.
    int value() { return old ? int(stream.word()) : stream.longValue(); }
    int signedValue() { return old ? int(stream.shortValue()) : stream.longValue(); }
    // 32-bit in both layouts.
    int longValue() { return stream.longValue(); }
    double real() { return stream.real(); }

    // A bitplane field as its 0-based index.
    int bitplane() { return planeIndex(value()); }
    // A destination field: -1 for none.
    int destination()
    {
        // The test for none comes before the conversion to an index, since the none value would
        // otherwise be refused as a bitplane out of range. In the new layout 0 means none and 1
        // gives index 0; in the old one 0 is already the first bitplane.
        const int raw = value();
        return raw == (old ? OldNone : 0) ? -1 : planeIndex(raw);
    }
    // A bitplane field of the 32-bit records that are read the same in both layouts.
    int unconvertedBitplane()
    {
        // The index is taken as 0-based in both layouts, without the step down by one that
        // planeIndex makes for the new layout.
        const int index = stream.longValue();
        if (index < 0 || index >= Planes)
            refuse();
        return index;
    }
    QString text() { return old ? stream.requiredTextToNul() : stream.countedText(); }

    // Only marks the record; reading goes on. CreateCommand looks at the mark once the reader has
    // returned and throws the step away.
    void refuse() { refused = true; }

    Stream &stream;
    const int version;
    const bool old;
    bool refused = false;

private:
    // A raw 3 gives index 3 in the old layout and 2 in the new one. An index out of range is still
    // returned after the refusal, so a reader that uses it for a shift or as an array index must
    // test refused first.
    int planeIndex(int raw)
    {
        const int index = old ? raw : raw - 1;
        if (index < 0 || index >= Planes)
            refuse();
        return index;
    }
};

// ---- Feature blocks (new layout): read, not used

void skipFeatureBlock(Record &record)
{
    Stream &stream = record.stream;
    // A block of version 4001 starts with a flag, and with 0 there the flag is the whole block.
    // The other versions read here have no such flag and begin directly with fixed bytes. The
    // counted blocks make the length variable, so the block has to be walked and cannot be skipped
    // in one go.
    if (record.version == FeatureBlockVersion) {
        if (stream.longValue() == 0)
            return;
        for (int i = 0; i < 5; ++i)
            stream.skip(60 + 4);
        stream.skip(2 * 48);
        stream.skip(2 * 4);
        stream.countedBlock();
        return;
    }
    stream.skip(4);
    stream.countedBlock();
    stream.countedBlock();
    stream.skip(8);
    stream.countedBlock();
    stream.skip(40);
    stream.countedBlock();
    stream.skip(24);
    stream.countedBlock();
    stream.skip(80);
}

// The feature codes of a new-layout measurement record, each followed by a feature block when it is
// one of the `count` codes from `first`: the flags of the features named.
std::vector<int> readFeatureCodes(Record &record, int first, int count)
{
    std::vector<int> features;
    // With a count outside 1..count the list is empty and nothing after the count is read.
    const int codes = record.longValue();
    if (codes < 1 || codes > count)
        return features;
    for (int i = 0; i < codes; ++i) {
        // The codes become 0-based flags: with first 16101, code 16103 gives 2. A code outside the
        // range is dropped and no block is read after it, because only the codes in the range
        // carry one.
        const int code = record.longValue();
        if (code >= first && code < first + count) {
            features.push_back(code - first);
            skipFeatureBlock(record);
        }
    }
    return features;
}

// ---- Record readers

template <class Step>
std::unique_ptr<CCmdObject> plain()
{
    return std::make_unique<Step>();
}

// A step of a registered image filter, by its class name.
std::unique_ptr<CCmdObject> filterStep(const char *className)
{
    return stepcatalogue::MakeStep(className);
}

std::unique_ptr<CCmdObject> cycleFilter(const char *className, Record &record)
{
    const int cycles = record.value();
    std::unique_ptr<CCmdObject> step = filterStep(className);
    // The cast also covers a null step, for which it gives null. The cycles have been read from
    // the record by then, so the stream is in place whether or not the number can be set.
    if (auto *filter = dynamic_cast<CRegisteredFilterCmd *>(step.get()))
        filter->SetNumber("cycles", cycles);
    return step;
}

std::unique_ptr<CCmdObject> convolve(Record &record)
{
    const int width = record.value();
    const int height = record.value();
    // The divisor is 32-bit in both layouts: the old one asks for it explicitly, and value() of
    // the new one is that wide already.
    const int divisor = record.old ? record.longValue() : record.value();
    const int absolute = record.value();
    // These fields are read only to move past them. They take 8 bytes in the old layout and 12 in
    // the new, so the two branches cannot be merged.
    if (record.old) {
        record.value();
        record.value();
        record.longValue();
    } else {
        record.longValue();
        record.longValue();
        record.longValue();
    }
    if (width < 0 || height < 0)
        throw Failure{damaged()};
    // The product is formed in 64 bits, since two 32-bit sides can overflow an int. In the old
    // layout only its low 16 bits are tested for zero: 256 x 256 is 65536, whose low word is 0, so
    // no coefficient bytes are read for it.
    qint64 size = qint64(width) * height;
    if (record.old && quint16(size) == 0)
        size = 0;
    // The coefficients are taken before the size limits are tested, so a kernel refused for its
    // size still leaves the stream at the end of its record.
    const QByteArrayView coefficients = record.stream.take(size);
    if (size > CConvertHalvornRoutine::MaxKernelBytes || width < 1 || height < 1
        || width > CFilterConvolveObj::MaxSide || height > CFilterConvolveObj::MaxSide) {
        record.refuse();
        return nullptr;
    }
    auto step = std::make_unique<CCmdConvolve>();
    CFilterConvolveObj &kernel = step->GetKernel();
    kernel.SetSize(width, height);
    kernel.SetDivisor(divisor);
    kernel.SetAbsolute(absolute);
    // The coefficients are stored row by row, one signed byte each: byte 0xFF at y * width + x
    // becomes -1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            kernel.SetCoefficient(x, y, static_cast<signed char>(coefficients[y * width + x]));
    return step;
}

std::unique_ptr<CCmdObject> lookupTable(Record &record)
{
    record.longValue();
    // The count is of entries of two 32-bit values, 8 bytes each. The values are skipped and not
    // handed to the step; a count over the limit is refused only after the skip, so the next
    // record is still found.
    const int count = record.longValue();
    if (count < 0)
        throw Failure{damaged()};
    record.stream.skip(qint64(count) * 2 * 4);
    if (count > CConvertHalvornRoutine::MaxTableValues) {
        record.refuse();
        return nullptr;
    }
    return filterStep("CCmdLUT");
}

std::unique_ptr<CCmdObject> thresholdIntensity(Record &record, bool alwaysEdit)
{
    // Only for the always-edit code in the new layout: when these four bytes come next, the record
    // has no fields. They are only peeked at, so they are still there for the mark check after the
    // record. The null result without a refusal means that no step is added.
    static constexpr char magicBytes[] = {char(0xAA), char(0x55), char(0xAA), char(0x55)};
    if (alwaysEdit && !record.old && record.stream.peek(QByteArrayView(magicBytes, 4)))
        return nullptr;

    auto step = std::make_unique<CCmdThresholdBW>();
    // A limit of -1 on either side means that the bitplane has no threshold, and the step keeps
    // what it had for it.
    const auto apply = [&step](int index, int low, int high) {
        if (low != -1 && high != -1)
            step->SetThreshold(index, 1, low, high);
    };
    if (record.old) {
        // The old layout holds three arrays one after another: all indexes, then all low limits,
        // then all high limits. They must be read in full before the first threshold can be set,
        // unlike the low and high pairs of the new layout.
        const int count = record.stream.word();
        if (count > Planes) {
            // Each entry has one word in each of the three arrays, 6 bytes together: a count of 20
            // skips 120 bytes before the record is refused.
            record.stream.skip(qint64(count) * 3 * 2);
            record.refuse();
            return nullptr;
        }
        std::vector<int> indexes, lows, highs;
        for (int i = 0; i < count; ++i)
            indexes.push_back(record.stream.word());
        for (int i = 0; i < count; ++i)
            lows.push_back(record.stream.shortValue());
        for (int i = 0; i < count; ++i)
            highs.push_back(record.stream.shortValue());
        // The indexes come from unsigned words, so only the upper bound needs a test. It waits
        // until all three arrays are read, and one bad index refuses the whole record.
        if (std::any_of(indexes.begin(), indexes.end(), [](int index) { return index >= Planes; })) {
            record.refuse();
            return nullptr;
        }
        for (int i = 0; i < count; ++i)
            apply(indexes[std::size_t(i)], lows[std::size_t(i)], highs[std::size_t(i)]);
    } else {
        // The new layout has a pair for each of the 16 bitplanes, used or not, so the position
        // gives the index.
        for (int i = 0; i < Planes; ++i) {
            const int low = record.longValue();
            const int high = record.longValue();
            apply(i, low, high);
        }
        record.longValue();
        step->SetDialogState(record.longValue());
    }
    step->SetAlwaysEdit(alwaysEdit);
    return step;
}

std::unique_ptr<CCmdObject> thresholdHls(Record &record, bool alwaysEdit)
{
    auto step = std::make_unique<CCmdThresholdHLS>();
    step->m_values.bitplane = record.unconvertedBitplane();
    step->m_values.saturationLow = record.longValue();
    step->m_values.saturationHigh = record.longValue();
    step->m_values.hueStart = record.longValue();
    step->m_values.hueEnd = record.longValue();
    step->m_values.intensityLow = record.longValue();
    step->m_values.intensityHigh = record.longValue();
    record.longValue();
    if (alwaysEdit)
        step->SetAlwaysEdit(true);
    return step;
}

std::unique_ptr<CCmdObject> thresholdRgb(Record &record)
{
    auto step = std::make_unique<CCmdThresholdRGB>();
    step->m_values.bitplane = record.unconvertedBitplane();
    step->m_values.redLow = record.longValue();
    step->m_values.redHigh = record.longValue();
    step->m_values.greenLow = record.longValue();
    step->m_values.greenHigh = record.longValue();
    step->m_values.blueLow = record.longValue();
    step->m_values.blueHigh = record.longValue();
    record.longValue();
    return step;
}

// A step of a registered bitplane operation, by its class name.
std::unique_ptr<CRegisteredBitplaneCmd> bitplaneStep(const char *className)
{
    std::unique_ptr<CRegisteredBitplaneCmd> step = MakeBitplaneStep(className);
    // Throwing here lets the callers use the pointer without a test. A name without a class ends
    // the whole conversion, unlike a null from filterStep, which addConverted passes over.
    if (!step)
        throw Failure{damaged()};
    return step;
}

std::unique_ptr<CCmdObject> binaryBoolean(Record &record)
{
    auto step = bitplaneStep("CCmdBitplaneBinaryBoolean");
    // Each call reads the stream, so the order of these lines is the order of the fields in the
    // file. The same holds for the other bitplane readers: lines may not be swapped, nor two reads
    // put into one argument list, where C++ leaves their order open.
    step->SetNumber("first", record.bitplane());
    step->SetNumber("second", record.bitplane());
    step->SetNumber("operator", record.value());
    step->SetNumber("destination", record.destination());
    return step;
}

// Move by chord or pixel size, or the clear class for destination none.
std::unique_ptr<CCmdObject> bySize(Record &record, const char *move, const char *clear)
{
    // Source and destination are read ahead of making the step, because the destination decides
    // which class it is.
    const int source = record.bitplane();
    const int destination = record.destination();
    auto step = bitplaneStep(destination < 0 ? clear : move);
    step->SetNumber("source", source);
    step->SetNumber("destination", destination);
    step->SetNumber("firstSize", record.value());
    step->SetNumber("secondSize", record.value());
    return step;
}

// The lowest bitplane given becomes the source (the step's default when none is).
std::unique_ptr<CCmdObject> bitplaneClear(Record &record)
{
    // Starts one above the highest index, so "none given" can be told from bitplane 0. Old indexes
    // 5, 2 and 9 give 2; an index of 16 or more never lowers the value and so is ignored without a
    // refusal.
    int lowest = Planes;
    if (record.old) {
        const int count = record.stream.word();
        for (int i = 0; i < count; ++i)
            lowest = std::min(lowest, int(record.stream.word()));
    } else {
        for (int i = 0; i < Planes; ++i) {
            if (record.longValue() != 0)
                lowest = std::min(lowest, i);
        }
    }
    auto step = bitplaneStep("CCmdBitplaneClear");
    if (lowest < Planes)
        step->SetNumber("source", lowest);
    return step;
}

std::unique_ptr<CCmdObject> kernelOperation(Record &record, const char *className)
{
    auto step = bitplaneStep(className);
    step->SetNumber("source", record.bitplane());
    step->SetNumber("kernel", record.value());
    step->SetNumber("cycles", record.value());
    return step;
}

// The cycles of prune, thick and thin: "to end" in the new layout for -1 and, in the old layout, for 0
// where the class may go to the end; at least one cycle.
void setCyclesOrEnd(CRegisteredBitplaneCmd &step, const Record &record, int cycles, bool oldZeroToEnd)
{
    // In the old layout 0 gives toEnd 1 and cycles 1 where oldZeroToEnd is set, else toEnd 0 and
    // cycles 1. In the new layout -1 gives toEnd 1 and cycles 1, while 0 gives one cycle and
    // leaves toEnd as the step has it.
    if (record.old) {
        if (cycles == 0) {
            step.SetNumber("toEnd", oldZeroToEnd ? 1 : 0);
            cycles = 1;
        }
    } else {
        if (cycles == -1)
            step.SetNumber("toEnd", 1);
        if (cycles <= 0)
            cycles = 1;
    }
    step.SetNumber("cycles", cycles);
}

std::unique_ptr<CCmdObject> cyclesOrEnd(Record &record, const char *className, bool oldZeroToEnd)
{
    auto step = bitplaneStep(className);
    step->SetNumber("source", record.bitplane());
    step->SetNumber("kernel", record.value());
    setCyclesOrEnd(*step, record, record.value(), oldZeroToEnd);
    return step;
}

std::unique_ptr<CCmdObject> copyOperation(Record &record, const char *className)
{
    auto step = bitplaneStep(className);
    step->SetNumber("source", record.bitplane());
    step->SetNumber("destination", record.destination());
    return step;
}

std::unique_ptr<CCmdObject> sourceOperation(Record &record, const char *className)
{
    auto step = bitplaneStep(className);
    step->SetNumber("source", record.bitplane());
    return step;
}

std::unique_ptr<CCmdObject> squareGrid(Record &record)
{
    auto step = bitplaneStep("CCmdSquareGrid");
    step->SetNumber("bitplane", record.bitplane());
    // The record holds countB before countA, so these two must not be put in alphabetical order.
    step->SetNumber("countB", record.value());
    step->SetNumber("countA", record.value());
    step->SetNumber("withFrame", record.value());
    return step;
}

std::unique_ptr<CCmdObject> radialGrid(Record &record)
{
    auto step = bitplaneStep("CCmdRadialGrid");
    step->SetNumber("bitplane", record.bitplane());
    step->SetNumber("circles", record.value());
    step->SetNumber("diagonals", record.value());
    // The old record has no such field. Reading one there would take bytes of the next record.
    step->SetNumber("extendToFrame", record.old ? 0 : record.value());
    return step;
}

std::unique_ptr<CCmdObject> intersection(Record &record)
{
    // All three fields are read first, as the destination at the end of the record selects the
    // clear or the move class.
    const int source = record.bitplane();
    const int intersecting = record.bitplane();
    const int destination = record.destination();
    auto step = bitplaneStep(destination < 0 ? "CCmdClearByIntersection" : "CCmdMoveByIntersection");
    step->SetNumber("source", source);
    step->SetNumber("intersecting", intersecting);
    step->SetNumber("destination", destination);
    return step;
}

std::unique_ptr<CCmdObject> seed(Record &record)
{
    auto step = bitplaneStep("CCmdBitplaneSeed");
    step->SetNumber("source", record.bitplane());
    step->SetNumber("kernel", record.value());
    return step;
}

std::unique_ptr<CCmdObject> deltaOperation(Record &record, const char *className)
{
    auto step = bitplaneStep(className);
    step->SetNumber("source", record.bitplane());
    step->SetNumber("kernel", record.value());
    step->SetNumber("cycles", record.value());
    step->SetNumber("destination", record.destination());
    return step;
}

std::unique_ptr<CCmdObject> deltaCyclesOrEnd(Record &record, const char *className)
{
    auto step = bitplaneStep(className);
    step->SetNumber("source", record.bitplane());
    step->SetNumber("kernel", record.value());
    // The delta variants pass false, so an old count of 0 means one cycle here and not "to end".
    setCyclesOrEnd(*step, record, record.value(), false);
    step->SetNumber("destination", record.destination());
    return step;
}

std::unique_ptr<CCmdObject> byFeature(Record &record)
{
    const int source = record.bitplane();
    int destination = -1;
    int feature = -1; // none named: the step keeps its own
    int limitType = 0;
    int limitUnit = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    if (record.old) {
        // Several features may be listed, but the step has room for one: the last one read wins.
        // With a count of 0 the feature stays -1.
        const int count = record.value();
        for (int i = 0; i < count; ++i)
            feature = record.value();
        record.value();
        destination = record.destination();
        minimum = record.real();
        maximum = record.real();
        const int bits = record.value();
        // The three 2-bit groups of the old value are spread out to one group per hex digit: 0x1B,
        // in binary 01 10 11, becomes 0x123.
        limitType = (bits & 0x3) | ((bits & 0xC) << 2) | ((bits & 0x30) << 4);
        limitUnit = record.value();
    } else {
        destination = record.destination();
        feature = record.value();
        limitType = record.value();
        // The new layout stores the maximum before the minimum, the reverse of the old one.
        maximum = record.real();
        minimum = record.real();
        limitUnit = record.value();
    }
    // The clear class is held through a pointer to the move class, so the assignments below fill
    // either kind.
    std::unique_ptr<CCmdMoveByFeatureSize> step;
    if (destination < 0)
        step = std::make_unique<CCmdClearByFeatureSize>();
    else
        step = std::make_unique<CCmdMoveByFeatureSize>();
    step->m_nSource = source;
    step->m_nDestination = destination;
    // An old record without a feature leaves the step's own value alone. In the new layout the
    // field is present in the record and is taken as it is.
    if (feature >= 0 || !record.old)
        step->m_nFeature = feature;
    step->m_nLimitType = limitType;
    step->m_dMinimum = minimum;
    step->m_dMaximum = maximum;
    step->m_nLimitUnit = limitUnit;
    return step;
}

std::unique_ptr<CCmdObject> objectMeasure(Record &record)
{
    const int plane = record.bitplane();
    std::vector<int> features;
    if (record.old) {
        const int count = record.stream.word();
        if (count > ObjectFeatures) {
            // The extra word is the one that follows the feature list, read below for an accepted
            // record: a count of 30 skips 62 bytes.
            record.stream.skip((qint64(count) + 1) * 2);
            record.refuse();
            return nullptr;
        }
        for (int i = 0; i < count; ++i)
            features.push_back(record.stream.word());
        record.value();
    } else {
        features = readFeatureCodes(record, 16101, ObjectFeatures);
    }
    // Must come before the mask: a refused bitplane may be negative or far too large, and shifting
    // by such a value is undefined. The features have been read by now, so returning leaves the
    // stream in place.
    if (record.refused)
        return nullptr;
    auto step = std::make_unique<CCmdObjectMeasure>();
    // The step takes a mask and not an index: index 3 gives 0x0008.
    step->m_nBitplaneMask = quint16(1u << plane);
    step->m_objectSettings = CBitplaneObjectMeasureSettings();
    for (int feature : features) {
        // Guards the array against old feature words, which are taken from the file unchecked. A
        // feature outside the 27 is ignored, and one named twice sets the same flag again.
        if (feature < ObjectFeatures)
            step->m_objectSettings.m_bCalculate[std::size_t(feature)] = 1;
    }
    return step;
}

std::unique_ptr<CCmdObject> fieldMeasure(Record &record)
{
    const int plane = record.bitplane();
    std::vector<int> features;
    if (record.old) {
        const int count = record.stream.word();
        if (count > FieldFeatures) {
            // No extra word follows the list here, unlike in objectMeasure, so only the listed
            // features are skipped.
            record.stream.skip(qint64(count) * 2);
            record.refuse();
            return nullptr;
        }
        for (int i = 0; i < count; ++i)
            features.push_back(record.stream.word());
    } else {
        features = readFeatureCodes(record, 16001, FieldFeatures);
    }
    if (record.refused)
        return nullptr;
    auto step = std::make_unique<CCmdFieldMeasure>();
    step->m_nBitplaneMask = quint16(1u << plane);
    step->m_fieldSettings = CBitplaneFieldMeasureSettings();
    for (int feature : features) {
        if (feature < FieldFeatures)
            step->m_fieldSettings.m_bCalculate[std::size_t(feature)] = 1;
    }
    return step;
}

// Relative area; with a reference for code 4004.
std::unique_ptr<CCmdObject> relativeArea(Record &record, bool withReference)
{
    auto step = std::make_unique<CCmdRelativeBitplaneAreaMeasure>();
    int reference = -1;
    if (record.old) {
        const int count = record.stream.word();
        for (int i = 0; i < count; ++i) {
            const int index = record.stream.word();
            // An index of 16 or more is left out, and the record is still accepted; this reader
            // uses the raw word and not bitplane(), which would refuse it.
            if (index < Planes)
                step->m_selectedBitplanes[std::size_t(index)] = 1;
        }
        if (withReference) {
            const int index = record.stream.word();
            if (index < Planes)
                reference = index;
        }
    } else {
        // There are 17 flags for 16 bitplanes. The last one has to be read to reach the next
        // field, but its value is not used.
        for (int i = 0; i <= Planes; ++i) {
            const int flag = record.longValue();
            if (i < Planes && flag != 0)
                step->m_selectedBitplanes[std::size_t(i)] = 1;
        }
        if (withReference) {
            for (int i = 0; i <= Planes; ++i) {
                const int flag = record.longValue();
                // The first flag set gives the reference; later ones are read and ignored.
                if (i < Planes && flag != 0 && reference < 0)
                    reference = i;
            }
        }
        skipFeatureBlock(record);
    }
    step->m_nReferenceBitplane = reference;
    return step;
}

// The record gives a rectangle only; it becomes the rectangle step that the setup step of older
// routines becomes when read, so the region works from the import on, not only after Save and Open.
std::unique_ptr<CCmdObject> regionOfInterest(Record &record)
{
    CCmdSetupROI setup;
    setup.m_nROIType = 1;
    // Signed reads, so the old layout can give negative coordinates: 0xFFFF is -1 and not 65535.
    setup.m_nLeft = record.signedValue();
    setup.m_nTop = record.signedValue();
    setup.m_nRight = record.signedValue();
    setup.m_nBottom = record.signedValue();
    return legacysteps::RegionStepFor(setup);
}

template <class Step>
std::unique_ptr<CCmdObject> commented(Record &record)
{
    auto step = std::make_unique<Step>();
    step->SetComment(record.text());
    return step;
}

std::unique_ptr<CCmdObject> loadImage(Record &record)
{
    auto step = std::make_unique<CCmdLoadImage>();
    step->SetPath(record.text());
    // The new layout has a second text after the path. It is read only to reach the end of the
    // record.
    if (!record.old)
        record.stream.countedText();
    return step;
}

// Must consume exactly the fields of the code, since nothing in the old layout marks where the
// next record begins, and in the new one the next mark check would throw. A null result without a
// refusal is a code that gives no step.
std::unique_ptr<CCmdObject> readRecord(int code, Record &record)
{
    if (code >= 16001 && code <= 16018)
        return fieldMeasure(record);
    if (code >= 16101 && code <= 16127)
        return objectMeasure(record);
    if (code >= 16301 && code <= 16324)
        return byFeature(record);

    switch (code) {
    case 1001: return plain<CCmdRestoreImage>();
    case 1002: return plain<CCmdFreezeImage>();
    // The same step as code 1002, but with one field in the record that has to be read away.
    case 1020:
        record.value();
        return plain<CCmdFreezeImage>();
    case 1003: return filterStep("CCmdLaplacian1");
    case 1004: return filterStep("CCmdLaplacian2");
    case 1005: return filterStep("CCmdSharpening1");
    case 1006: return filterStep("CCmdSharpening2");
    case 1007: return filterStep("CCmdEdgeHorizontal");
    case 1008: return filterStep("CCmdEdgeVertical");
    case 1012: return filterStep("CCmdSobel");
    case 1013: return filterStep("CCmdPrewitt");
    case 1014: return filterStep("CCmdKirsch");
    case 1015: return filterStep("CCmdGradient");
    case 1009: return cycleFilter("CCmdSmooth", record);
    case 1010: return cycleFilter("CCmdSmoothHorizontal", record);
    case 1011: return cycleFilter("CCmdSmoothVertical", record);
    case 1016: return cycleFilter("CCmdDelineate", record);
    case 1017: return cycleFilter("CCmdMedium", record);
    case 1018: return cycleFilter("CCmdMinimum", record);
    case 1019: return cycleFilter("CCmdMaximum", record);
    case 1022: return cycleFilter("CCmdErode", record);
    case 1023: return cycleFilter("CCmdDilate", record);
    case 1024: return cycleFilter("CCmdThin", record);
    case 1025: return cycleFilter("CCmdThicken", record);
    case 1029: return convolve(record);
    case 1030: return lookupTable(record);
    case 2001: return thresholdIntensity(record, false);
    case 6004: return thresholdIntensity(record, true);
    case 6006: return thresholdHls(record, false);
    case 6007: return thresholdHls(record, true);
    case 6008:
    case 6009: return thresholdRgb(record);
    case 3001: return binaryBoolean(record);
    case 3002: return bySize(record, "CCmdBitplaneMoveByChordSize", "CCmdBitplaneClearByChordSize");
    case 3020: return bySize(record, "CCmdBitplaneMoveByPixelSize", "CCmdBitplaneClearByPixelSize");
    case 3003:
    case 3034: return bitplaneClear(record);
    case 3004: return kernelOperation(record, "CCmdBitplaneConvexHull");
    case 3006: return kernelOperation(record, "CCmdBitplaneDilate");
    case 3008: return kernelOperation(record, "CCmdBitplaneErode");
    case 3029: return kernelOperation(record, "CCmdBitplaneClose");
    case 3030: return kernelOperation(record, "CCmdBitplaneOpen");
    case 3014: return cyclesOrEnd(record, "CCmdBitplanePrune", false);
    case 3018: return cyclesOrEnd(record, "CCmdBitplaneThick", true);
    case 3019: return cyclesOrEnd(record, "CCmdBitplaneThin", true);
    case 3005: return copyOperation(record, "CCmdBitplaneCopy");
    case 3012: return copyOperation(record, "CCmdBitplaneInvert");
    case 3009: return sourceOperation(record, "CCmdBitplaneFill");
    case 3017: return sourceOperation(record, "CCmdBitplaneSeparate");
    case 3031: return sourceOperation(record, "CCmdBitplaneBoundaryFill");
    case 3032: return sourceOperation(record, "CCmdBitplaneBorderElimination");
    case 3010: return squareGrid(record);
    case 3033: return radialGrid(record);
    case 3011: return intersection(record);
    case 3016: return seed(record);
    case 3023: return deltaOperation(record, "CCmdBitplaneDeltaConvexHull");
    case 3024: return deltaOperation(record, "CCmdBitplaneDeltaDilate");
    case 3025: return deltaOperation(record, "CCmdBitplaneDeltaErode");
    case 3026: return deltaCyclesOrEnd(record, "CCmdBitplaneDeltaPrune");
    case 3027: return deltaCyclesOrEnd(record, "CCmdBitplaneDeltaThick");
    case 3028: return deltaCyclesOrEnd(record, "CCmdBitplaneDeltaThin");
    case 4005: return byFeature(record);
    case 4001: return objectMeasure(record);
    case 4002: return fieldMeasure(record);
    case 4003: return relativeArea(record, false);
    case 4004: return relativeArea(record, true);
    case 5001:
    case RoiCode: return regionOfInterest(record);
    case 6002: return commented<CCmdComment>(record);
    case 6003: return commented<CCmdBitplaneEdit>(record);
    case 6005: return loadImage(record);
    // Gives no step, yet its text must be consumed, unlike the codes of the default case, which
    // have no fields to read.
    case 6010:
        record.stream.countedText();
        return nullptr;
    default: // 6001, 6011, 6012
        return nullptr;
    }
}

// Without a message the Failure is empty, so the conversion fails with an empty error text.
void checkMagic(Stream &stream, const QString &message = QString())
{
    if (stream.dword() != CConvertHalvornRoutine::Magic)
        throw Failure{message};
}

} // namespace
} // namespace halvorn

using halvorn::Failure;
using halvorn::Stream;

// Makes 16 empty names, so that the layout readers can assign by index without growing the list.
CConvertHalvornRoutine::CConvertHalvornRoutine()
    : m_bitplaneNames(halvorn::Planes)
{
}

CConvertHalvornRoutine::~CConvertHalvornRoutine() = default;

// Numbers the codes of the ranges without gaps: 1001 gives 0, 1020 gives 19, and 1022 gives 20
// because 1021 is in no range. The layout readers only compare the result with KnownCodeCount to
// learn whether a code is known.
int CConvertHalvornRoutine::MapCode(int code)
{
    int index = 0;
    for (const auto &[first, last] : halvorn::knownRanges) {
        if (code >= first && code <= last)
            return index + (code - first);
        index += last - first + 1;
    }
    return KnownCodeCount;
}

bool CConvertHalvornRoutine::Convert(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot open \"%1\": %2").arg(path, file.errorString()));
        return false;
    }
    // Tested before reading, so that an oversized file is not loaded into memory. ConvertBytes
    // tests again on the bytes it is given.
    if (file.size() > MaxFileSize) {
        fail(QStringLiteral("\"%1\" is too large for a script file.").arg(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading broke off, so the error state is the only way
    // to tell a short read from a short file.
    if (file.error() != QFileDevice::NoError) {
        fail(QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
        return false;
    }
    return ConvertBytes(bytes);
}

bool CConvertHalvornRoutine::ConvertBytes(QByteArrayView bytes)
{
    // The object can be used again: steps, names and error text of an earlier run go before
    // anything is read.
    m_commandList.clear();
    m_nInsertPosition = 0;
    m_bitplaneNames = QStringList(halvorn::Planes);
    m_strError.clear();
    if (bytes.size() > MaxFileSize) {
        fail(QStringLiteral("The file is too large for a script file."));
        return false;
    }
    Stream stream(bytes);
    try {
        // Versions from 1002 to 2000 belong to neither layout and are refused; from 2001 on, each
        // version goes to the new layout.
        const int version = stream.word();
        if (version == halvorn::OldVersion)
            convertOldLayout(stream);
        else if (version >= halvorn::NewVersion)
            convertNewLayout(stream, version);
        else
            throw Failure{QStringLiteral("Cannot read script file, version %1 is unknown !").arg(version)};
    } catch (const Failure &failure) {
        fail(failure.message);
        return false;
    }
    // Reading left the position behind the last step added; steps added by the caller afterwards
    // start at the front.
    m_nInsertPosition = 0;
    return true;
}

// Drops the steps converted so far, so a file that breaks off at its last record gives no partial
// routine.
void CConvertHalvornRoutine::fail(const QString &error)
{
    m_strError = error;
    m_commandList.clear();
    m_nInsertPosition = 0;
    m_bitplaneNames = QStringList(halvorn::Planes);
}

std::vector<std::unique_ptr<CCmdObject>> CConvertHalvornRoutine::GetCommandList()
{
    // The steps are handed over with their ownership, and the converter's own list is left empty:
    // a second call returns nothing.
    m_nInsertPosition = 0;
    return std::exchange(m_commandList, {});
}

void CConvertHalvornRoutine::AddCommand(std::unique_ptr<CCmdObject> step)
{
    if (!step)
        return;
    // A position beyond the end is brought back to the end, so it appends. Moving the position on
    // afterwards keeps steps added in a row in their order: from 2, they go to 2, 3 and 4.
    const std::size_t position = std::min(m_nInsertPosition, m_commandList.size());
    m_commandList.insert(m_commandList.begin() + std::ptrdiff_t(position), std::move(step));
    m_nInsertPosition = position + 1;
}

int CConvertHalvornRoutine::CreateCommand(int code, Stream &stream, int version, std::unique_ptr<CCmdObject> &step)
{
    halvorn::Record record(stream, version);
    std::unique_ptr<CCmdObject> made = halvorn::readRecord(code, record);
    // Returns 0 only for a refused record. With 1 the step can still be null, for a code that
    // makes none, so a caller has to test both, as addConverted does.
    if (record.refused) {
        step.reset();
        return 0;
    }
    step = std::move(made);
    return 1;
}

void CConvertHalvornRoutine::addConverted(int code, Stream &stream, int version)
{
    std::unique_ptr<CCmdObject> step;
    if (CreateCommand(code, stream, version, step) == 0 || !step)
        return;
    if (m_commandList.size() >= std::size_t(MaxSteps))
        throw Failure{QStringLiteral("Cannot read script file, it holds more than %1 steps !").arg(MaxSteps)};
    // The reference is taken before the pointer is moved from. It stays valid, as the list takes
    // over the same object.
    CCmdObject &added = *step;
    AddCommand(std::move(step));
    added.SetConfigured();
}

void CConvertHalvornRoutine::convertOldLayout(Stream &stream)
{
    stream.requiredTextToNul(); // the routine's title
    const int count = stream.word();
    for (int i = 0; i < count; ++i) {
        const int code = stream.word();
        // This 32-bit field is read past for every record, known or not.
        stream.longValue();
        // A code outside the table leaves its fields to be read as the next record, as the format has it.
        if (MapCode(code) < KnownCodeCount || code == halvorn::RoiCode)
            addConverted(code, stream, halvorn::OldVersion);
    }
    // What follows the steps may be cut short: the names that are there are taken.
    if (stream.left() < 32)
        return;
    // These 32 bytes lie between the steps and the names and are not used.
    stream.skip(32);
    for (int i = 0; i < halvorn::Planes; ++i) {
        QString name;
        if (!stream.textToNul(name))
            break;
        m_bitplaneNames[i] = name;
    }
}

void CConvertHalvornRoutine::convertNewLayout(Stream &stream, int version)
{
    if (version >= halvorn::CodePageVersion) {
        // The mark is checked before the code page is compared, so a file of another format is
        // reported as such and not as a language mismatch.
        const qint32 codePage = stream.longValue();
        halvorn::checkMagic(stream, QStringLiteral("Cannot read script file, format does not match !"));
        if (codePage != m_nAnsiCodePage && codePage != 1252)
            throw Failure{QStringLiteral("Cannot read script file, language code page does not match !")};
    }
    m_strRoutineName = stream.countedText();
    m_strDescription = stream.countedText();
    // A negative count runs the loop no times, and the mark check after it then decides whether
    // the file goes on as expected.
    const qint32 count = stream.longValue();
    for (qint32 i = 0; i < count; ++i) {
        halvorn::checkMagic(stream);
        const int code = stream.longValue();
        stream.longValue();
        // A code outside the table is skipped without its fields: the next mark then finds them.
        if (MapCode(code) < KnownCodeCount)
            addConverted(code, stream, version);
    }
    halvorn::checkMagic(stream);
    std::unique_ptr<CCmdObject> region;
    // The region is read here but held back until the rest of the file has been read and checked.
    // Its place in the list depends on the steps, and the result 0 needs no test because the step
    // is then null.
    CreateCommand(halvorn::RoiCode, stream, version, region);
    halvorn::checkMagic(stream);
    for (int i = 0; i < halvorn::Planes; ++i)
        m_bitplaneNames[i] = stream.countedText();
    halvorn::checkMagic(stream);
    if (version >= halvorn::CodePageVersion) {
        stream.skip(7 * 4 + 4 * 8);
        halvorn::checkMagic(stream);
        stream.skip(4 + 8 + 2 * 4);
        // The text is decoded from the whole block, so unlike countedText it is not cut at a zero
        // byte.
        m_strTrailingText = platform::decodeWindows1252(stream.countedBlock());
        halvorn::checkMagic(stream);
    }

    // The region of interest goes right after the first capture step, else at the insert position.
    if (region) {
        region->SetConfigured();
        // With the first capture step at index 2 the region goes in at 3. Without one the position
        // is still behind the last step added, so the region ends the list.
        const auto capture = std::find_if(m_commandList.begin(), m_commandList.end(), [](const auto &step) {
            return step->GetCategory() == CCmdObject::CategoryCapture;
        });
        if (capture != m_commandList.end())
            m_nInsertPosition = std::size_t(capture - m_commandList.begin()) + 1;
        AddCommand(std::move(region));
    }
}
