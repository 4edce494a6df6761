// INI files: reads of several sections and keys, then a new key and a changed key are written and read back;
// everything else in the file must stay as it was. Works on IniDocument, the bytes in memory: IniFile only
// loads and saves around it.

#include "fuzz/FuzzSupport.h"

#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <QStringList>

#include <algorithm>

namespace {

const QStringList Sections = { u"info"_qs, u"exam1"_qs, u"a"_qs };
const QStringList Keys = { u"nsound"_qs, u"k"_qs };
const QString AddedKey = u"fuzzadded"_qs;
// A stored value never holds a line break, so this default tells a missing key apart.
const QString Missing = u"\n"_qs;

struct Reads
{
    QStringList values; // Sections x Keys, Missing where there is no such key
    QList<bool> sections;

    bool operator==(const Reads&) const = default;
};

Reads readAll(const IniDocument& ini)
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

void checkAddedKey(IniDocument ini, const QString& section, Reads expected)
{
    if (ini.readString(section, AddedKey, Missing) != Missing)
        return;
    const QByteArray before = ini.bytes();
    ini.writeString(section, AddedKey, u"考试"_qs);

    LZ_FUZZ_CHECK(ini.readString(section, AddedKey, Missing) == u"考试"_qs);
    LZ_FUZZ_CHECK(Fuzz::isOneInsertion(before, ini.bytes()));
    expected.sections[Sections.indexOf(section)] = true;
    if (sameEncoding(before, ini.bytes()) && !hasStrayUtf16Byte(before))
        LZ_FUZZ_CHECK(readAll(ini) == expected);
}

QStringList lines(const QByteArray& bytes)
{
    return TextFile::splitLines(TextFile::decode(bytes).text);
}

// The first key found is given a new value: it reads back, and no other line changed.
void checkChangedKey(IniDocument ini, const Reads& reads)
{
    const auto present = std::find_if(
        reads.values.cbegin(), reads.values.cend(), [](const QString& value) { return value != Missing; });
    if (present == reads.values.cend())
        return;
    const qsizetype found = present - reads.values.cbegin();
    const QString& section = Sections[found / Keys.size()];
    const QString& key = Keys[found % Keys.size()];

    const QByteArray before = ini.bytes();
    ini.readInteger(section, key, 0);
    ini.writeString(section, key, u"-1234"_qs);
    LZ_FUZZ_CHECK(ini.readInteger(section, key, 0) == -1234);
    if (sameEncoding(before, ini.bytes())) {
        const QStringList linesBefore = lines(before);
        const QStringList linesAfter = lines(ini.bytes());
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
    const IniDocument ini(Fuzz::bytes(data, size));
    const Reads reads = readAll(ini);
    checkAddedKey(ini, Sections[size % Sections.size()], reads);
    checkChangedKey(ini, reads);
    return 0;
}
