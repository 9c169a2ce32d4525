#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CCmdObject;

namespace halvorn {
class Stream;
}

// Converts a routine of another firm's image-analysis system (".rtn", a little-endian binary format of
// its own, in an old and a new layout) into this program's steps and the routine's 16 bitplane names.
// Made for one import: Convert, then the caller takes the steps. Every converted step is marked
// configured. The reader is bounded: every length and count is checked against the bytes left, and a
// file that ends early or holds an impossible length fails instead of being half read.
class CConvertHalvornRoutine
{
public:
    // The mark between the parts of the new layout (bytes AA 55 AA 55).
    static constexpr quint32 Magic = 0x55AA55AA;
    // The number of codes of the table of known codes; MapCode gives it for an unknown code.
    static constexpr int KnownCodeCount = 143;
    // The code page of the texts this program writes; the system's ANSI code page unless set.
    static constexpr int DefaultAnsiCodePage = 1252;
    // A routine file larger than this, or a routine of more steps, is refused as damaged before it
    // can take that much memory.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    static constexpr int MaxSteps = 10000;
    // The largest kernel a convolution record may carry, and the longest lookup-table list.
    static constexpr qint64 MaxKernelBytes = 10000;
    static constexpr int MaxTableValues = 256;

    CConvertHalvornRoutine();
    ~CConvertHalvornRoutine();
    CConvertHalvornRoutine(const CConvertHalvornRoutine &) = delete;
    CConvertHalvornRoutine &operator=(const CConvertHalvornRoutine &) = delete;

    // Reads the file. False when it cannot be opened, is of an unknown version or cannot be read as a
    // routine; GetError then says why when there is more to say than that the load failed. After a
    // failure no steps are kept.
    bool Convert(const QString &path);
    // The same for the file's bytes.
    bool ConvertBytes(QByteArrayView bytes);
    // The converted steps in routine order; the caller takes them over.
    std::vector<std::unique_ptr<CCmdObject>> GetCommandList();
    // The names of bitplanes 1 to 16 (empty where the file gives none).
    const QStringList &GetBitplaneNames() const { return m_bitplaneNames; }
    QString GetError() const { return m_strError; }

    // The code's index in the table of known codes, KnownCodeCount for a code that is not in it.
    static int MapCode(int code);

    int GetAnsiCodePage() const { return m_nAnsiCodePage; }
    void SetAnsiCodePage(int codePage) { m_nAnsiCodePage = codePage; }

private:
    // Reads the code's record. 1 with the new step, or with none for the codes that make none; 0 when
    // the record is refused (no step).
    int CreateCommand(int code, halvorn::Stream &stream, int version, std::unique_ptr<CCmdObject> &step);
    // Inserts the step at the insert position (appends past the end) and moves the position on.
    void AddCommand(std::unique_ptr<CCmdObject> step);

    void convertOldLayout(halvorn::Stream &stream);
    void convertNewLayout(halvorn::Stream &stream, int version);
    void addConverted(int code, halvorn::Stream &stream, int version);
    void fail(const QString &error);

    std::vector<std::unique_ptr<CCmdObject>> m_commandList;
    std::size_t m_nInsertPosition = 0;
    QStringList m_bitplaneNames;
    QString m_strRoutineName;
    QString m_strDescription;
    QString m_strTrailingText;
    QString m_strError;
    int m_nAnsiCodePage = DefaultAnsiCodePage;
};
