// INI files: reads of several sections and keys, then a new key and a changed key are written and read back;
// everything else in the file must stay as it was. Every read and write goes through the file, as in the
// program, so the probes are few.

#include "fuzz/FuzzSupport.h"

#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <QStringList>

#include <algorithm>

namespace {

const QStringList Sections = { u"info"_qs, u"exam1"_qs, u"a"_qs };
const QStringList Keys = { u"nsound"_qs, u"examname"_qs, u"k"_qs };
const QString AddedKey = u"fuzzadded"_qs;
// A stored value never holds a line break, so this default tells a missing key apart.
const QString Missing = u"\n"_qs;

struct Reads
{
    QStringList values; // Sections x Keys, Missing where there is no such key
    QList<bool> sections;

    bool operator==(const Reads&) const = default;
};

Reads readAll(const IniFile& ini)
{
    Reads reads;
    for (const QString& section : Sections) {
        bool anyKey = false;
        for (const QString& key : Keys) {
            const QString value = ini.readString(section, key, Missing);
            if (value != Missing) {
                LZ_FUZZ_CHECK(value.size() <= 2047);
                LZ_FUZZ_CHECK(!value.contains(u'\r') && !value.contains(u'\n'));
                anyKey = true;
            }
            reads.values.append(value);
        }
        const bool exists = ini.sectionExists(section);
        LZ_FUZZ_CHECK(exists || !anyKey);
        reads.sections.append(exists);
    }
    return reads;
}

// A stray odd byte after a UTF-16 mark becomes part of a character when lines are appended, which changes the
// last line; everything else must read as before.
bool hasStrayUtf16Byte(const QByteArray& bytes)
{
    const TextEncoding encoding = TextFile::detectEncoding(bytes);
    return (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) && bytes.size() % 2;
}

// Reads can only be compared while the bytes are taken in the same encoding: replacing the one malformed
// value of a file can make it valid UTF-8.
bool sameEncoding(const QByteArray& before, const QByteArray& after)
{
    return TextFile::detectEncoding(before) == TextFile::detectEncoding(after);
}

void checkAddedKey(const Fuzz::ScratchFile& file, const QString& section, Reads expected)
{
    IniFile ini(file.path());
    if (ini.readString(section, AddedKey, Missing) != Missing)
        return;
    const QByteArray before = file.content();
    ini.writeString(section, AddedKey, u"考试"_qs);
    const QByteArray after = file.content();

    LZ_FUZZ_CHECK(ini.readString(section, AddedKey, Missing) == u"考试"_qs);
    LZ_FUZZ_CHECK(Fuzz::isOneInsertion(before, after));
    expected.sections[Sections.indexOf(section)] = true;
    if (sameEncoding(before, after) && !hasStrayUtf16Byte(before))
        LZ_FUZZ_CHECK(readAll(ini) == expected);
}

QStringList lines(const QByteArray& bytes)
{
    return TextFile::splitLines(TextFile::decode(bytes).text);
}

// The first key found is given a new value: it reads back, and no other line changed.
void checkChangedKey(const Fuzz::ScratchFile& file, const Reads& reads)
{
    const auto present = std::find_if(
        reads.values.cbegin(), reads.values.cend(), [](const QString& value) { return value != Missing; });
    if (present == reads.values.cend())
        return;
    const qsizetype found = present - reads.values.cbegin();
    const QString& section = Sections[found / Keys.size()];
    const QString& key = Keys[found % Keys.size()];

    IniFile ini(file.path());
    const QByteArray before = file.content();
    ini.readInteger(section, key, 0);
    ini.writeInteger(section, key, -1234);
    const QByteArray after = file.content();
    LZ_FUZZ_CHECK(ini.readInteger(section, key, 0) == -1234);
    if (sameEncoding(before, after)) {
        const QStringList linesBefore = lines(before);
        const QStringList linesAfter = lines(after);
        LZ_FUZZ_CHECK(linesBefore.size() == linesAfter.size());
        int changed = 0;
        for (qsizetype i = 0; i < linesBefore.size(); ++i)
            changed += linesBefore[i] != linesAfter[i];
        LZ_FUZZ_CHECK(changed <= 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Fuzz::ScratchFile file(u"fuzz.ini"_qs);
    const QByteArray input = Fuzz::bytes(data, size);

    file.put(input);
    const Reads reads = readAll(IniFile(file.path()));
    checkAddedKey(file, Sections[size % Sections.size()], reads);

    file.put(input);
    checkChangedKey(file, reads);
    return 0;
}
